#include "posting/entry_key.h"

#include <algorithm>
#include <cstring>

#include "posting/quick_entry_key.h"

namespace vestra {

namespace {

std::string_view KeyPositions(std::string_view line) {
  return line.substr(0, std::min<size_t>(line.size(), kEntryKeyPositions));
}

}  // namespace

std::string_view EntryName(std::string_view line) {
  return line.substr(0, line.find_first_of(" \t"));
}

std::string_view SummaryName(std::string_view summary) {
  const size_t start = std::min(summary.find_first_not_of('*'), summary.size());
  summary.remove_prefix(start);
  return summary.substr(0, summary.find(','));
}

size_t EntryKeyInto(std::string_view line, char (&key)[kEntryKeyPositions]) {
  // Most lines of a listing are continuation lines, blank over all the key's positions.
  static constexpr std::string_view kBlankPositions = "             ";
  static_assert(kBlankPositions.size() == kEntryKeyPositions);
  if (line.starts_with(kBlankPositions)) return 0;
  size_t length = 0;
  for (char byte : KeyPositions(line)) {
    KeyByte kind = ClassOfKeyByte(byte);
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
    KeyByte kind = ClassOfKeyByte(byte);
    if (kind == KeyByte::kEnds) break;
    if (kind == KeyByte::kSkipped) continue;
    if (matched == key.size() || key[matched] != byte) return false;
    ++matched;
  }
  return matched == key.size();
}

PackedKey PackKey(std::string_view key) {
  char bytes[sizeof(PackedKey::words)] = {};
  size_t length = std::min<size_t>(key.size(), kEntryKeyPositions);
  if (length > 0) std::memcpy(bytes, key.data(), length);
  bytes[PackedKey::kLengthByte] = static_cast<char>(length);
  PackedKey packed;
  std::memcpy(packed.words, bytes, sizeof bytes);
  return packed;
}

PackedKey PackedEntryKey(std::string_view line) {
  PackedKey packed;
  if (QuickEntryKeyOf<scan::Native>(line, packed)) return packed;
  char key[kEntryKeyPositions];
  return PackKey(std::string_view(key, EntryKeyInto(line, key)));
}

}  // namespace vestra
