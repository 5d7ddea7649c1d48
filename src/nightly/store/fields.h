#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vestra {

// The night's own small files are text: one field a line, a label, a blank and the
// value; a text is given with its length first, so any byte of a path comes back as it
// was.

void PutNumber(std::string& out, std::string_view label, long long value);
void PutText(std::string& out, std::string_view label, std::string_view text);

/// Reads the fields back in order; any mismatch makes the reader fail for good.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  bool ok() const { return ok_; }
  bool Mark(std::string_view mark) { return Take(mark); }
  bool AtLabel(std::string_view label) const;
  long long Number(std::string_view label);
  std::string Text(std::string_view label);
  /// A "sum" line: a checksum takes all 64 bits.
  uint64_t Sum();
  /// The "end" line, and nothing after it.
  bool End() { return Take("end\n") && rest_.empty(); }

 private:
  bool Take(std::string_view expected);
  long long Fail() {
    ok_ = false;
    return 0;
  }

  std::string_view rest_;
  bool ok_ = true;
};

/// The CRC-32 of bytes (the polynomial of zip and PNG), so that a damaged file is told
/// from a whole one.
uint32_t Crc32(std::string_view bytes);

}  // namespace vestra
