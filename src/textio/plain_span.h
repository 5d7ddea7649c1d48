#pragma once

// The scan every listing byte goes through once: it finds where a line ends. Inline,
// since it runs once a line and the lines are short.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestra {

inline bool IsLineByte(char byte) { return byte == '\r' || byte == '\n' || byte == '\0'; }

/// How many bytes at the start of bytes are neither CR, LF nor NUL: those go into a line
/// as they stand. Thirty-two bytes are looked at in one step where the processor can,
/// eight otherwise.
inline size_t PlainSpan(std::string_view bytes) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  size_t at = 0;
#if defined(__SSE2__)
  // One test finds the bytes up to 13 (CR the highest of the three); a block with one
  // is looked at again for the three exactly, since tabs and the like are plain.
  const __m128i highest = _mm_set1_epi8('\r');
  auto low_bytes = [&](__m128i block) {
    return _mm_cmpeq_epi8(_mm_min_epu8(block, highest), block);
  };
  auto stops = [&](__m128i block) {
    return _mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, highest), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
        _mm_cmpeq_epi8(block, _mm_setzero_si128())));
  };
  for (; at + 32 <= size; at += 32) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16));
    if (_mm_movemask_epi8(_mm_or_si128(low_bytes(first), low_bytes(second))) == 0) continue;
    auto mask = static_cast<uint32_t>(stops(first)) | static_cast<uint32_t>(stops(second)) << 16;
    if (mask != 0) return at + static_cast<size_t>(std::countr_zero(mask));
  }
  for (; at + 16 <= size; at += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    if (_mm_movemask_epi8(low_bytes(block)) == 0) continue;
    if (int mask = stops(block); mask != 0) {
      return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
  }
#else
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  // The high bit of each byte that is zero. Bits may also be set above the first zero
  // byte, never below it, so the lowest one marks the first zero exactly.
  auto zero_bytes = [](uint64_t word) { return (word - kOnes) & ~word & 0x8080808080808080ULL; };
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + sizeof(uint64_t) <= size; at += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      uint64_t stops =
          zero_bytes(word) | zero_bytes(word ^ (kOnes * '\r')) | zero_bytes(word ^ (kOnes * '\n'));
      if (stops != 0) return at + static_cast<size_t>(std::countr_zero(stops)) / 8;
    }
  }
#endif
  while (at < size && !IsLineByte(data[at])) ++at;
  return at;
}

/// The length of the line at the start of bytes when ReadLineFrom would take it and say
/// true: plain bytes ended by CR LF, all of them in bytes. npos otherwise (the line is
/// not plain or does not end in bytes): then only ReadLineFrom can tell what it is.
inline size_t PlainLineLength(std::string_view bytes) {
  const size_t span = PlainSpan(bytes);
  if (span + 1 < bytes.size() && bytes[span] == '\r' && bytes[span + 1] == '\n') return span;
  return std::string_view::npos;
}

}  // namespace vestra
