#pragma once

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
/// NUL bytes are data: AtEnd and Peek see them. Readers that drop NULs while they look
/// for a line end use PeekPastNuls, which looks over a run of NULs without taking it, so
/// that "CR NUL LF" is one line end while "CR NUL x" leaves the NUL in place.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Peek() = 0;
  virtual void Skip() = 0;
  /// The first byte ahead that is not NUL, or kEndOfData; takes nothing.
  virtual int PeekPastNuls() = 0;
  /// The data bytes that stand ready ahead, reading more when none do; empty only at
  /// the end of the data. Valid until the next call on the source.
  virtual std::string_view Ahead() = 0;
  /// Takes count bytes of those Ahead gave.
  virtual void Take(size_t count) = 0;
  /// Takes the NULs ahead and the byte after them (when there is one).
  void SkipPastNuls() {
    while (Peek() == 0) Skip();
    Skip();
  }

  bool AtEnd() { return Peek() == kEndOfData; }
  int Next() {
    int byte = Peek();
    Skip();
    return byte;
  }
};

/// A byte source over bytes held in memory, for tests and for parsing held text.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int Peek() override {
    if (at_ >= bytes_.size() || static_cast<unsigned char>(bytes_[at_]) == kCtrlZ) {
      return kEndOfData;
    }
    return static_cast<unsigned char>(bytes_[at_]);
  }
  void Skip() override {
    if (Peek() != kEndOfData) ++at_;
  }
  int PeekPastNuls() override {
    size_t ahead = at_;
    while (ahead < bytes_.size() && bytes_[ahead] == '\0') ++ahead;
    if (ahead >= bytes_.size() || static_cast<unsigned char>(bytes_[ahead]) == kCtrlZ) {
      return kEndOfData;
    }
    return static_cast<unsigned char>(bytes_[ahead]);
  }
  std::string_view Ahead() override {
    std::string_view rest = std::string_view(bytes_).substr(at_);
    return rest.substr(0, rest.find(static_cast<char>(kCtrlZ)));
  }
  void Take(size_t count) override { at_ += count; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

/// One line by the rules of text files: it ends at a CR that does not follow an LF of
/// the line, an LF right after that CR goes with it, NULs are dropped. The caller has
/// made sure the source is not at its end.
std::string ReadLineFrom(ByteSource& source);
/// The same into line, whose storage is used again: no allocation for a line that fits.
void ReadLineFrom(ByteSource& source, std::string& line);

}  // namespace vestra
