#pragma once

#include <string>
#include <string_view>

namespace vestra {

/// The end of a text file's data: its physical end or the first Ctrl-Z.
constexpr int kEndOfData = -1;
constexpr unsigned char kCtrlZ = 26;

/// Bytes read one at a time with one byte of look-ahead. The data ends at the physical
/// end or at the first byte 26; Peek then gives kEndOfData and Skip does nothing.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Peek() = 0;
  virtual void Skip() = 0;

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

 private:
  std::string bytes_;
  size_t at_ = 0;
};

/// One line by the rules of text files: it ends at a CR that does not follow an LF of
/// the line, an LF right after that CR goes with it, NULs are dropped. The caller has
/// made sure the source is not at its end.
std::string ReadLineFrom(ByteSource& source);

}  // namespace vestra
