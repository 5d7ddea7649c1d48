#include "posting/entry_key.h"

#include <algorithm>

namespace vestra {

namespace {

// What a byte of the first 13 positions does to the key.
enum class KeyByte { kEnds, kSkipped, kKept };

KeyByte ClassOf(char byte) {
  if (byte == '.' || byte == ',') return KeyByte::kEnds;
  if (byte == ' ' || byte == '*') return KeyByte::kSkipped;
  return KeyByte::kKept;
}

std::string_view KeyPositions(std::string_view line) {
  return line.substr(0, std::min<size_t>(line.size(), kEntryKeyPositions));
}

}  // namespace

size_t EntryKeyInto(std::string_view line, char (&key)[kEntryKeyPositions]) {
  // Most lines of a listing are continuation lines, blank over all the key's positions.
  static constexpr std::string_view kBlankPositions = "             ";
  static_assert(kBlankPositions.size() == kEntryKeyPositions);
  if (line.starts_with(kBlankPositions)) return 0;
  size_t length = 0;
  for (char byte : KeyPositions(line)) {
    KeyByte kind = ClassOf(byte);
    if (kind == KeyByte::kEnds) break;
    if (kind == KeyByte::kKept) key[length++] = byte;
  }
  return length;
}

Text MakeEntryKey(std::string_view line) {
  char key[kEntryKeyPositions];
  return Text(key, EntryKeyInto(line, key));
}

bool EntryKeyEquals(std::string_view line, std::string_view key) {
  size_t matched = 0;
  for (char byte : KeyPositions(line)) {
    KeyByte kind = ClassOf(byte);
    if (kind == KeyByte::kEnds) break;
    if (kind == KeyByte::kSkipped) continue;
    if (matched == key.size() || key[matched] != byte) return false;
    ++matched;
  }
  return matched == key.size();
}

}  // namespace vestra
