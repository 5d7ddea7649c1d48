#pragma once

// The scan every listing byte goes through once: it finds where a line ends. Inline,
// since it runs once a line and the lines are short.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "textio/byte_scan.h"

namespace vestra {

inline bool IsLineByte(char byte) { return byte == '\r' || byte == '\n' || byte == '\0'; }

/// How many bytes at the start of bytes are neither CR, LF nor NUL: those go into a line
/// as they stand. Many bytes are looked at in one step where the form can.
template <typename Form>
size_t PlainSpanOf(std::string_view bytes) {
  const char* data = bytes.data();
  size_t at = Form::PlainPrefix(data, bytes.size());
  while (at < bytes.size() && !IsLineByte(data[at])) ++at;
  return at;
}

inline size_t PlainSpan(std::string_view bytes) { return PlainSpanOf<scan::Native>(bytes); }

/// The length of the line at the start of bytes when ReadLineFrom would take it and say
/// true: plain bytes ended by CR LF, all of them in bytes. npos otherwise (the line is
/// not plain or does not end in bytes): then only ReadLineFrom can tell what it is.
template <typename Form>
size_t PlainLineLengthOf(std::string_view bytes) {
  const size_t span = PlainSpanOf<Form>(bytes);
  if (span + 1 < bytes.size() && bytes[span] == '\r' && bytes[span + 1] == '\n') return span;
  return std::string_view::npos;
}

inline size_t PlainLineLength(std::string_view bytes) {
  return PlainLineLengthOf<scan::Native>(bytes);
}

/// The ends of the plain lines at the start of a run of bytes, one after another: the
/// offset of each line's CR. The bytes are looked at 64 at a time, a few blocks ahead of
/// the lines that ask for them: finding each line's end on its own costs a branch the
/// processor guesses wrong once a line, most of what a short line costs.
///
/// The caller makes sure of the LF after each CR and stops at the first that has none.
/// Up to that one, every line given holds no CR, LF nor NUL.
/// A block whose line ends are not all CR LF (an LF or a CR alone, a NUL) ends the run,
/// and so do the last bytes that fill no block: the lines from there on are left to the
/// full rules. The first byte must begin a line; at most 4 GB are looked at.
template <typename Form>
class PlainLineEndsOf {
 public:
  /// wanted: how many lines the caller means to take, at most; the bytes are looked at
  /// no further ahead than those need.
  PlainLineEndsOf(std::string_view bytes, size_t wanted) : bytes_(bytes), wanted_(wanted) {}

  /// The offset of the next line's CR, or npos when the run of plain lines has ended.
  size_t Next() {
    if (next_ == count_ && !FindMore()) return std::string_view::npos;
    return ends_[next_++];
  }

 private:
  static constexpr size_t kBlock = 64;
  static constexpr size_t kMostBlocksAtOnce = 32;
  // Lines of a listing are tens of bytes long: most blocks end at most two. That many
  // places are written whatever a block holds, past the ends it found.
  static constexpr size_t kUsualEnds = 2;

  bool FindMore() {
    given_ += count_;
    next_ = count_ = 0;
    if (ended_) return false;
    // Whole blocks only, and no more than the lines still wanted need.
    const size_t whole = bytes_.size() - bytes_.size() % kBlock;
    const size_t last = std::min(whole, scanned_ + kMostBlocksAtOnce * kBlock);
    const size_t still_wanted = wanted_ > given_ ? wanted_ - given_ : 0;
    while (count_ < still_wanted) {
      if (scanned_ == last) {
        ended_ = last == whole;
        break;
      }
      if (!TakeBlock(bytes_.data() + scanned_)) {
        ended_ = true;
        break;
      }
      scanned_ += kBlock;
    }
    return count_ > 0;
  }

  /// Adds the line ends of the block; false, adding none, when they are not all CR LF.
  bool TakeBlock(const char* block) {
    uint64_t crs = 0;
    uint64_t low = 0;  // the bytes up to CR: every CR, LF and NUL, and tabs and the like
    Form::MarkBlock(block, &crs, &low);
    // Where every line end is CR LF, the LFs are the bytes right after the CRs. Most
    // blocks have no other byte up to CR; one with a tab is looked at again. A CR right
    // after a CR is no such end (and would give more ends than a block may hold).
    const uint64_t after_cr = crs << 1 | carry_;
    if ((crs & after_cr) != 0) return false;
    if (low != (crs | after_cr) && LineFeedsAndNuls(block) != after_cr) return false;
    carry_ = crs >> 63;
    AddEnds(crs, static_cast<uint32_t>(scanned_));
    return true;
  }

  static uint64_t LineFeedsAndNuls(const char* block) {
    uint64_t found = 0;
    for (size_t at = 0; at < kBlock; ++at) {
      found |= static_cast<uint64_t>(block[at] == '\n' || block[at] == '\0') << at;
    }
    return found;
  }

  void AddEnds(uint64_t ends, uint32_t base) {
    uint32_t* out = ends_.data() + count_;
    // The count is kept by hand (the base instruction set has no popcount), and the top
    // bit keeps the count of trailing zeros from meeting a word of none.
    constexpr uint64_t kTop = uint64_t{1} << 63;
    uint32_t found = 0;
    for (size_t i = 0; i < kUsualEnds; ++i) {
      out[i] = base + static_cast<uint32_t>(std::countr_zero(ends | kTop));
      found += ends != 0;
      ends &= ends - 1;
    }
    for (; ends != 0; ends &= ends - 1) {
      out[found++] = base + static_cast<uint32_t>(std::countr_zero(ends | kTop));
    }
    count_ += found;
  }

  std::string_view bytes_;
  size_t wanted_;
  size_t scanned_ = 0;
  // How many ends were given before the ones held now.
  size_t given_ = 0;
  // The last byte of the block before was a CR: the first of the next must be its LF.
  uint64_t carry_ = 0;
  bool ended_ = false;
  uint32_t next_ = 0;
  uint32_t count_ = 0;
  // A block ends at most 32 lines, each at least a CR and an LF.
  std::array<uint32_t, kBlock / 2 * kMostBlocksAtOnce + kUsualEnds> ends_;
};

using PlainLineEnds = PlainLineEndsOf<scan::Native>;

}  // namespace vestra
