#pragma once

#include <array>
#include <string_view>

namespace vestra {

// The classes of a listing line follow from its first byte alone, taken unsigned.

/// The first line of a file's entry: it begins with "0" to "Z" (digits, the punctuation
/// bytes 58 to 64, upper-case letters), the file name in its first columns.
constexpr bool IsEntryLine(std::string_view line) {
  if (line.empty()) return false;
  auto first = static_cast<unsigned char>(line.front());
  return first >= '0' && first <= 'Z';
}

/// A further description line or a note of the entry above it.
constexpr bool BeginsWithBlank(std::string_view line) {
  return !line.empty() && line.front() == ' ';
}

/// The two kinds of line a pass keeps, told by one test: which of the two a line is, is
/// not foreseen.
inline bool IsEntryOrBlankLine(std::string_view line) {
  // A table, so that telling the two kinds apart takes no branch for the processor to
  // guess.
  static constexpr std::array<bool, 256> kFirstBytes = [] {
    std::array<bool, 256> bytes{};
    for (size_t byte = 0; byte < bytes.size(); ++byte) {
      const char first[] = {static_cast<char>(byte)};
      const std::string_view alone(first, 1);
      bytes[byte] = IsEntryLine(alone) || BeginsWithBlank(alone);
    }
    return bytes;
  }();
  return !line.empty() && kFirstBytes[static_cast<unsigned char>(line.front())];
}

/// A line that begins with "|": not kept itself, but the lines after it are.
inline bool IsBarLine(std::string_view line) { return !line.empty() && line.front() == '|'; }

}  // namespace vestra
