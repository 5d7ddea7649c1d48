#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestra {

/// The end of a text file's data: its physical end or the first Ctrl-Z.
constexpr int kEndOfData = -1;
constexpr unsigned char kCtrlZ = 26;

/// Bytes read one at a time with one byte of look-ahead. The data ends at the physical
/// end or at the first byte 26; Peek then gives kEndOfData and Skip does nothing.
/// Readers that take many bytes at once use Ahead and Take instead.
///
/// The bytes at hand stand in a window that the readers go through without a call;
/// only when it runs dry does More fetch the next bytes.
///
/// NUL bytes are data: AtEnd and Peek see them. Readers that drop NULs while they look
/// for a line end use PeekPastNuls, which looks over a run of NULs without taking it, so
/// that "CR NUL LF" is one line end while "CR NUL x" leaves the NUL in place.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  int Peek() {
    if (next_ == end_ && !More()) return kEndOfData;
    return static_cast<unsigned char>(*next_);
  }
  void Skip() {
    if (Peek() != kEndOfData) ++next_;
  }
  /// The first byte ahead that is not NUL, or kEndOfData; takes nothing.
  int PeekPastNuls() {
    size_t ahead = 0;
    for (;;) {
      for (; next_ + ahead < end_; ++ahead) {
        if (next_[ahead] != '\0') return static_cast<unsigned char>(next_[ahead]);
      }
      // A long run is looked over where it lies, when the source can, so that the window
      // need not hold it; a short one is read into the window as any bytes are.
      if (ahead >= kLongNulRun) {
        if (int beyond = PeekBeyondWindow(); beyond != kNotLooked) return beyond;
      }
      if (!More()) return kEndOfData;
    }
  }
  /// The data bytes that stand ready ahead, reading more when none do; empty only at
  /// the end of the data. Valid until the next call on the source.
  std::string_view Ahead() {
    if (next_ == end_) More();
    return std::string_view(next_, static_cast<size_t>(end_ - next_));
  }
  /// The data bytes that stand ready ahead, without reading more; empty when the window
  /// has run dry. Valid until the next call that reads.
  std::string_view AtHand() const {
    return std::string_view(next_, static_cast<size_t>(end_ - next_));
  }
  /// The bytes taken from position on, as far as the window still holds them: it keeps
  /// them until the source next reads more, or while they are held. When earlier ones
  /// are gone the bytes begin after position; they always end at the next byte.
  std::string_view TakenSince(uint64_t position) const {
    const uint64_t from = std::clamp(position, window_position_, Position());
    const char* start = window_start_ + (from - window_position_);
    return std::string_view(start, static_cast<size_t>(next_ - start));
  }
  /// Asks that the bytes from position on (at or before the next byte, in the window)
  /// stay in the window when the source reads more, so that TakenSince can give them;
  /// a source may let go of them when they grow too many. Holding the next byte's
  /// position or a later one holds nothing.
  void Hold(uint64_t position) { hold_ = position; }
  /// Takes count bytes of those Ahead or AtHand gave.
  void Take(size_t count) { next_ += count; }
  /// Takes the NULs ahead and the byte after them (when there is one).
  void SkipPastNuls() {
    for (std::string_view ahead = Ahead(); !ahead.empty(); ahead = Ahead()) {
      size_t nuls = ahead.find_first_not_of('\0');
      if (nuls != std::string_view::npos) return Take(nuls + 1);
      Take(ahead.size());
    }
  }

  bool AtEnd() { return Peek() == kEndOfData; }
  /// How many bytes of the data lie before the next byte.
  uint64_t Position() const {
    return window_position_ + static_cast<uint64_t>(next_ - window_start_);
  }
  int Next() {
    int byte = Peek();
    Skip();
    return byte;
  }

 protected:
  /// Adds bytes to the window, keeping those still in it (they may move); false when
  /// the data has no more.
  virtual bool More() = 0;
  /// PeekBeyondWindow of a source that cannot look past its window without taking the
  /// bytes into it.
  static constexpr int kNotLooked = -2;
  /// A run of NULs ahead this long is looked over by PeekBeyondWindow.
  static constexpr size_t kLongNulRun = 64 * 1024;
  /// The first byte that is not NUL after the window's last one (all of the window ahead
  /// being NULs, kLongNulRun of them or more), or kEndOfData; the window is left as it is, so that
  /// a run of NULs of any length costs no memory. kNotLooked has PeekPastNuls read the run into the
  /// window instead.
  virtual int PeekBeyondWindow() { return kNotLooked; }
  /// The window: the data bytes from next to end stand ready; next is the byte at
  /// position next_position of the data.
  void SetWindow(const char* next, const char* end, uint64_t next_position) {
    SetWindow(next, next, end, next_position);
  }
  /// The same with bytes already taken before next, from start (at start_position).
  void SetWindow(const char* start, const char* next, const char* end, uint64_t start_position) {
    next_ = next;
    end_ = end;
    window_start_ = start;
    window_position_ = start_position;
  }
  /// Where the bytes to keep begin when more are read: next, or the held position when
  /// one is held and lies in the window.
  uint64_t KeepFrom() const {
    return hold_ >= window_position_ && hold_ < Position() ? hold_ : Position();
  }
  const char* next() const { return next_; }

 private:
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  const char* window_start_ = nullptr;
  uint64_t window_position_ = 0;
  uint64_t hold_ = UINT64_MAX;
};

/// A byte source over bytes held in memory, for tests and for parsing held text.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {
    size_t data_end = std::min(bytes_.find(static_cast<char>(kCtrlZ)), bytes_.size());
    SetWindow(bytes_.data(), bytes_.data() + data_end, 0);
  }

 protected:
  bool More() override { return false; }

 private:
  std::string bytes_;
};

/// Which bytes end a line.
enum class LineEnds {
  /// The board's rule for every text file: a CR (with an LF right after it); an LF alone
  /// is part of the line.
  kCr,
  /// For a file written by hand on a host whose editors end lines with an LF alone: an
  /// LF that does not follow a CR ends the line too (with a CR right after it).
  kCrOrLf,
};

/// One line by the rules of text files: it ends at a CR that does not follow an LF of
/// the line, an LF right after that CR goes with it, NULs are dropped. The caller has
/// made sure the source is not at its end.
std::string ReadLineFrom(ByteSource& source);
/// The same into line, whose storage is used again: no allocation for a line that fits.
/// True when the bytes taken were the line and CR LF, nothing else (no NUL, no other
/// line end): then writing the line gives those bytes again. False may also be said of
/// such a line, now and then, never the other way round.
bool ReadLineFrom(ByteSource& source, std::string& line);
/// The same by the line ends given.
void ReadLineFrom(ByteSource& source, std::string& line, LineEnds ends);

}  // namespace vestra
