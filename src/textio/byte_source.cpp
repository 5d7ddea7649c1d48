#include "textio/byte_source.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestra {

namespace {

bool IsLineByte(char byte) { return byte == '\r' || byte == '\n' || byte == '\0'; }

// How many bytes at the start of bytes are neither CR, LF nor NUL: those go into a line
// as they stand. Sixteen bytes are looked at in one step where the processor can,
// eight otherwise.
size_t PlainSpan(std::string_view bytes) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  size_t at = 0;
#if defined(__SSE2__)
  // One test finds the bytes up to 13 (CR the highest of the three); a block with one
  // is looked at again for the three exactly, since tabs and the like are plain.
  const __m128i highest = _mm_set1_epi8('\r');
  for (; at + 16 <= size; at += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, highest), block);
    if (_mm_movemask_epi8(low) == 0) continue;
    __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, highest), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
        _mm_cmpeq_epi8(block, _mm_setzero_si128()));
    if (int mask = _mm_movemask_epi8(stops); mask != 0) {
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

}  // namespace

size_t PlainLineLength(std::string_view bytes) {
  size_t span = PlainSpan(bytes);
  if (span + 1 < bytes.size() && bytes[span] == '\r' && bytes[span + 1] == '\n') return span;
  return std::string_view::npos;
}

bool ReadLineFrom(ByteSource& source, std::string& line) {
  line.clear();
  // A CR belongs to the line only right after an LF of the line (LF alone is no line end).
  bool after_lf = false;
  bool plain = true;
  for (;;) {
    std::string_view ahead = source.Ahead();
    if (ahead.empty()) return false;
    // Runs of plain bytes go in whole; the bytes that the rules look at, one by one.
    size_t span = after_lf ? 0 : PlainSpan(ahead);
    // Most lines are plain bytes ended by CR LF, all at hand.
    if (!after_lf && span + 1 < ahead.size() && ahead[span] == '\r' && ahead[span + 1] == '\n') {
      line.append(ahead.data(), span);
      source.Take(span + 2);
      return plain;
    }
    if (span > 0) {
      line.append(ahead.data(), span);
      source.Take(span);
      continue;
    }
    char byte = ahead.front();
    source.Take(1);
    plain = false;
    if (byte == '\0') continue;
    if (byte == '\r' && !after_lf) {
      // The byte after the CR is mostly at hand; only NULs there need the look-ahead.
      char next = ahead.size() > 1 ? ahead[1] : '\0';
      if (next == '\n') {
        source.Take(1);
      } else if (next == '\0' && source.PeekPastNuls() == '\n') {
        source.SkipPastNuls();
      }
      return false;
    }
    line.push_back(byte);
    after_lf = byte == '\n';
  }
}

// Hand-written files are small: byte by byte is fast enough.
void ReadLineFrom(ByteSource& source, std::string& line, LineEnds ends) {
  if (ends == LineEnds::kCr) {
    ReadLineFrom(source, line);
    return;
  }
  line.clear();
  for (int byte = source.Next(); byte != kEndOfData; byte = source.Next()) {
    if (byte == '\0') continue;
    if (byte == '\r' || byte == '\n') {
      // CR LF and LF CR are each one line end; NULs between them are dropped.
      const int partner = byte == '\r' ? '\n' : '\r';
      if (source.PeekPastNuls() == partner) source.SkipPastNuls();
      return;
    }
    line.push_back(static_cast<char>(byte));
  }
}

std::string ReadLineFrom(ByteSource& source) {
  std::string line;
  ReadLineFrom(source, line);
  return line;
}

}  // namespace vestra
