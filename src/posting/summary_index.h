#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "posting/entry_key.h"
#include "textio/text.h"

namespace vestra {

/// The key a summary line is looked up by: that of the line as the work file gave it,
/// every leading "*" dropped. The marks of earlier finds would otherwise use up the
/// positions of the name: after enough finds the key of ABCDEFGH.ZIP would shrink to
/// ABCDEFG and post its counts into another file's entry.
Text SummaryKey(std::string_view summary);

/// The summary lines by their keys, taken once for the run. A summary line's key never
/// changes: the one change posting makes to a summary line is a "*" put in front of it,
/// and SummaryKey drops every leading "*".
class SummaryIndex {
 public:
  /// Indexes slots 1 to summary_total of summaries (slot 0 unused).
  SummaryIndex(std::span<const Text> summaries, int summary_total);

  /// The summary slots whose key is key, in slot order; none for an empty key.
  std::span<const int> SlotsOf(const PackedKey& key) const;
  /// False only when no summary line has the key of line; looks at the first bytes of
  /// the line only.
  bool MayHoldKeyOf(std::string_view line) const {
    // Most lines of a listing are an entry, whose first four bytes are kept and begin its
    // key, or a line under one, blank over all the key's positions (an empty key, which
    // no summary line has). Both are told without a branch between them: they come in no
    // order the processor could guess.
    if (line.size() >= kEntryKeyPositions) {
      uint32_t quad;
      std::memcpy(&quad, line.data(), sizeof quad);
      unsigned kept = AllKept(quad);
      unsigned seen = QuadSeen(quad);
      unsigned blank = BlankOverKeyPositions(line.data());
#if defined(__GNUC__)
      // Left to itself, the compiler tests them one by one, in branches.
      asm("" : "+r"(kept), "+r"(seen), "+r"(blank));
#endif
      if ((kept | blank) != 0) return (kept & seen) != 0;
    }
    return MayHoldKeyOfOther(line);
  }

 private:
  struct Bucket {
    PackedKey key;  // empty for a free bucket
    std::vector<int> slots;
  };

  static constexpr size_t kQuadBytes = 4;
  static constexpr int kQuadBits = 16;

  static bool AllKept(uint32_t quad) {
    static_assert(static_cast<int>(KeyByte::kKept) == 0);
    return (static_cast<int>(kKeyBytes[quad & 0xFF]) |
            static_cast<int>(kKeyBytes[quad >> 8 & 0xFF]) |
            static_cast<int>(kKeyBytes[quad >> 16 & 0xFF]) |
            static_cast<int>(kKeyBytes[quad >> 24])) == 0;
  }
  static bool BlankOverKeyPositions(const char* line) {
    static_assert(kEntryKeyPositions >= 8 && kEntryKeyPositions <= 16);
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    uint64_t first;
    uint64_t last;
    std::memcpy(&first, line, sizeof first);
    std::memcpy(&last, line + kEntryKeyPositions - sizeof last, sizeof last);
    return (first == kBlanks) & (last == kBlanks);
  }
  static size_t QuadHash(uint32_t quad) { return (quad * 0x9E3779B1U) >> (32 - kQuadBits); }
  bool QuadSeen(uint32_t quad) const {
    const size_t bit = QuadHash(quad);
    return (first_quads_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  bool MayHoldKeyOfOther(std::string_view line) const;
  Bucket& BucketOf(const PackedKey& key);
  void Add(const PackedKey& key, int slot);

  std::vector<Bucket> buckets_;  // open addressing; the size is a power of two
  /// One bit per hash value that some key has, so that most lines of a pass, whose
  /// keys no summary has, are passed over without a look into the table.
  std::vector<uint64_t> hashes_seen_;
  /// One bit for each pair of bytes that begins some key of two bytes or more.
  std::bitset<1 << 16> first_pairs_;
  /// One bit per hash value of the four bytes that begin some key of four bytes or more:
  /// a file name mostly has four, and they tell keys apart far better than two.
  std::array<uint64_t, (size_t{1} << kQuadBits) / 64> first_quads_{};
};

/// The summary lines a pass can find: the search reports only a line whose key equals
/// the one sought, so a summary whose key stands on no line of the pass is never found
/// there and its search is left out. Note lines written during the pass begin with
/// blanks over all the key's positions and so have empty keys, and a rewrite only
/// replaces a line: the keys taken as the pass is read hold every key the pass will hold.
class PassCandidates {
 public:
  PassCandidates() = default;
  /// The candidates of slots 1 to line_count of lines.
  PassCandidates(const SummaryIndex& index, std::span<const Text> lines, int line_count);

  /// Adds the summary slots whose key is that of line.
  void AddLine(const SummaryIndex& index, std::string_view line) {
    if (index.MayHoldKeyOf(line)) AddSlots(index.SlotsOf(PackedEntryKey(line)));
  }
  /// The summary slots to look up, in slot order.
  const std::vector<int>& slots() const { return slots_; }
  bool empty() const { return slots_.empty(); }
  /// False only when the pass cannot find the summary line in that slot.
  bool MayFind(int summary_slot) const;

 private:
  void AddSlots(std::span<const int> found);

  std::vector<int> slots_;
};

}  // namespace vestra
