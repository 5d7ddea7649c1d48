#include "posting/entry_key.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestra {

namespace {

std::string_view KeyPositions(std::string_view line) {
  return line.substr(0, std::min<size_t>(line.size(), kEntryKeyPositions));
}

#if defined(__SSE2__)
// One bit for each of the 16 bytes that is one of members.
int MaskOf(__m128i bytes, std::string_view members) {
  __m128i mask = _mm_setzero_si128();
  for (char member : members)
    mask = _mm_or_si128(mask, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(member)));
  return _mm_movemask_epi8(mask);
}

// The key of a line of at least 16 bytes in its two common shapes, looked at in one
// step: a name ended by an end byte (or filling all 13 positions) with no skipped byte
// before it, and a line blank over all 13 positions. Anything else is left to the byte
// rules (false).
bool QuickEntryKey(std::string_view line, PackedKey& packed) {
  if (line.size() < 16) return false;
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
  constexpr int kPositions = (1 << kEntryKeyPositions) - 1;
  if ((MaskOf(bytes, " ") & kPositions) == kPositions) {
    packed = PackedKey{};
    return true;
  }
  int end_mask = MaskOf(bytes, kKeyEndBytes) | (1 << kEntryKeyPositions);
  int length = std::countr_zero(static_cast<unsigned>(end_mask));
  if ((MaskOf(bytes, kKeySkippedBytes) & ((1 << length) - 1)) != 0) return false;
  packed = PackKey(line.substr(0, static_cast<size_t>(length)));
  return true;
}
#else
bool QuickEntryKey(std::string_view, PackedKey&) { return false; }
#endif

}  // namespace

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
  if (QuickEntryKey(line, packed)) return packed;
  char key[kEntryKeyPositions];
  return PackKey(std::string_view(key, EntryKeyInto(line, key)));
}

}  // namespace vestra
