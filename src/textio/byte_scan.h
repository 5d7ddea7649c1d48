#pragma once

// The few steps that look at many bytes at once, in one form per processor: SSE2 on
// x86-64, NEON on ARM (64-bit, and 32-bit where the target has NEON), and a portable
// form for any other, which a build may also take on those (VESTRA_PORTABLE_SCAN).
// Every form gives exactly what the portable one gives; the scans above are written once
// over whichever form the build takes.
//
// A form has:
//   PlainPrefix(data, size): a count of bytes at the start of data that are neither CR,
//     LF nor NUL; every byte before it is such a plain byte, and it may stop short of the
//     first line byte (the caller goes on byte by byte from there).
//   MarkBlock(block, crs, low): for each of the 64 bytes of block, bit i of *crs when
//     byte i is a CR, of *low when it is at most CR (taken unsigned).
//   MembersOf16(bytes, members): bit i set when byte i of the 16 is one of members.
// The wide form (Avx2) has MarkBlock alone, for the one scan that asks for it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wide form is built for x86-64 alongside SSE2 and taken only where the processor
// has it: its functions are compiled for AVX2 alone, never the code around them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(VESTRA_PORTABLE_SCAN)
#define VESTRA_SCAN_AVX2 1
#include <immintrin.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace vestra::scan {

/// Eight bytes in one word where bytes are laid out little end first, a byte at a time
/// elsewhere.
struct Portable {
  static constexpr const char* kName = "portable";

  static size_t PlainPrefix(const char* data, size_t size) {
    size_t at = 0;
    if constexpr (kWords) {
      for (; at + 8 <= size; at += 8) {
        const uint64_t word = WordAt(data + at);
        const uint64_t stops =
            ZeroBytes(word) | ZeroBytes(word ^ (kOnes * '\r')) | ZeroBytes(word ^ (kOnes * '\n'));
        if (stops != 0) return at + static_cast<size_t>(std::countr_zero(stops)) / 8;
      }
    }
    return at;
  }

  static void MarkBlock(const char* block, uint64_t* crs, uint64_t* low) {
    if constexpr (kWords) {
      for (size_t at = 0; at < 64; at += 8) {
        const uint64_t word = WordAt(block + at);
        *crs |= Gather(ZeroBytes(word ^ (kOnes * '\r'))) << at;
        *low |= Gather(BytesBelow(word, '\r' + 1)) << at;
      }
    } else {
      for (size_t at = 0; at < 64; ++at) {
        const auto byte = static_cast<unsigned char>(block[at]);
        *crs |= static_cast<uint64_t>(byte == '\r') << at;
        *low |= static_cast<uint64_t>(byte <= '\r') << at;
      }
    }
  }

  static unsigned MembersOf16(const char* bytes, std::string_view members) {
    unsigned mask = 0;
    if constexpr (kWords) {
      for (unsigned at = 0; at < 16; at += 8) {
        const uint64_t word = WordAt(bytes + at);
        uint64_t found = 0;
        for (char member : members) {
          found |= ZeroBytes(word ^ (kOnes * static_cast<unsigned char>(member)));
        }
        mask |= static_cast<unsigned>(Gather(found)) << at;
      }
    } else {
      for (unsigned at = 0; at < 16; ++at) {
        mask |= static_cast<unsigned>(members.find(bytes[at]) != std::string_view::npos) << at;
      }
    }
    return mask;
  }

 private:
  static constexpr bool kWords = std::endian::native == std::endian::little;
  static constexpr uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

  static uint64_t WordAt(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  /// The high bit of each byte of word that is zero, and no other bit: no carry crosses
  /// from one byte into the next.
  static uint64_t ZeroBytes(uint64_t word) { return ~(((word & kLow7) + kLow7) | word | kLow7); }
  /// The high bit of each byte of word below bound (1 to 128), taken unsigned.
  static uint64_t BytesBelow(uint64_t word, unsigned bound) {
    return ~(((word & kLow7) + kOnes * (128 - bound)) | word) & ~kLow7;
  }
  /// The high bits of the eight bytes as eight bits, byte i's as bit i: the multiply puts
  /// each in the top byte, where no two meet.
  static uint64_t Gather(uint64_t high_bits) {
    return ((high_bits >> 7) * 0x0102040810204080ULL) >> 56;
  }
};

/// PlainPrefix for a form that looks at 16 bytes in one step: Form::HasLowByte(at, n)
/// says whether one of the n bytes (16 or 32) at at is at most CR, and Form::FirstStop(at)
/// where the first CR, LF or NUL of 16 bytes is (16 for none). One test finds the bytes up
/// to CR, the highest of the three; only a step with one is looked at for the three
/// exactly, since tabs and the like are plain.
template <typename Form>
size_t PlainPrefixBySteps(const char* data, size_t size) {
  size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    if (!Form::HasLowByte(data + at, 32)) continue;
    if (size_t stop = Form::FirstStop(data + at); stop < 16) return at + stop;
    if (size_t stop = Form::FirstStop(data + at + 16); stop < 16) return at + 16 + stop;
  }
  for (; at + 16 <= size; at += 16) {
    if (!Form::HasLowByte(data + at, 16)) continue;
    if (size_t stop = Form::FirstStop(data + at); stop < 16) return at + stop;
  }
  return at;
}

#if defined(__SSE2__)
struct Sse2 {
  static constexpr const char* kName = "sse2";

  static size_t PlainPrefix(const char* data, size_t size) {
    return PlainPrefixBySteps<Sse2>(data, size);
  }
  static bool HasLowByte(const char* at, size_t count) {
    __m128i low = LowBytes(Load(at));
    if (count == 32) low = _mm_or_si128(low, LowBytes(Load(at + 16)));
    return _mm_movemask_epi8(low) != 0;
  }
  static size_t FirstStop(const char* at) {
    const auto stops = static_cast<unsigned>(Stops(Load(at))) | 1U << 16;
    return static_cast<size_t>(std::countr_zero(stops));
  }

  static void MarkBlock(const char* block, uint64_t* crs, uint64_t* low) {
    const __m128i cr = _mm_set1_epi8('\r');
    const auto mark = [&](size_t at) {
      const __m128i bytes = Load(block + at);
      *crs |= Mask(_mm_cmpeq_epi8(bytes, cr)) << at;
      *low |= Mask(_mm_cmpeq_epi8(_mm_min_epu8(bytes, cr), bytes)) << at;
    };
    mark(0);
    mark(16);
    mark(32);
    mark(48);
  }

  static unsigned MembersOf16(const char* bytes, std::string_view members) {
    const __m128i block = Load(bytes);
    __m128i mask = _mm_setzero_si128();
    for (char member : members) {
      mask = _mm_or_si128(mask, _mm_cmpeq_epi8(block, _mm_set1_epi8(member)));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(mask));
  }

 private:
  static __m128i Load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static uint64_t Mask(__m128i bits) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(bits)));
  }
  /// The bytes at most CR, taken unsigned.
  static __m128i LowBytes(__m128i block) {
    return _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8('\r')), block);
  }
  static int Stops(__m128i block) {
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                                       _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
                                          _mm_cmpeq_epi8(block, _mm_setzero_si128())));
  }
};
#endif

#if defined(VESTRA_SCAN_AVX2)
/// MarkBlock 32 bytes at a step, for a scan that asks HasAvx2 first and is itself
/// compiled for AVX2 (a function marked [[gnu::target("avx2")]]).
struct Avx2 {
  static constexpr const char* kName = "avx2";

  static bool Available() { return __builtin_cpu_supports("avx2"); }

  [[gnu::target("avx2")]] static void MarkBlock(const char* block, uint64_t* crs, uint64_t* low) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i first = Load(block);
    const __m256i second = Load(block + 32);
    *crs |= Mask(_mm256_cmpeq_epi8(first, cr)) | Mask(_mm256_cmpeq_epi8(second, cr)) << 32;
    *low |= Mask(_mm256_cmpeq_epi8(_mm256_min_epu8(first, cr), first)) |
            Mask(_mm256_cmpeq_epi8(_mm256_min_epu8(second, cr), second)) << 32;
  }

 private:
  [[gnu::target("avx2")]] static __m256i Load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  [[gnu::target("avx2")]] static uint64_t Mask(__m256i bits) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(bits)));
  }
};
#endif

#if defined(__ARM_NEON)
struct Neon {
  static constexpr const char* kName = "neon";

  static size_t PlainPrefix(const char* data, size_t size) {
    return PlainPrefixBySteps<Neon>(data, size);
  }
  static bool HasLowByte(const char* at, size_t count) {
    uint8x16_t low = LowBytes(Load(at));
    if (count == 32) low = vorrq_u8(low, LowBytes(Load(at + 16)));
    return AnyByteSet(low);
  }
  static size_t FirstStop(const char* at) {
    const uint64_t nibbles = Nibbles(Stops(Load(at)));
    return nibbles == 0 ? 16 : static_cast<size_t>(std::countr_zero(nibbles)) / 4;
  }

  static void MarkBlock(const char* block, uint64_t* crs, uint64_t* low) {
    const uint8x16_t cr = vdupq_n_u8('\r');
    uint8x16_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = Load(block + 16 * i);
    *crs |= Mask64(vceqq_u8(bytes[0], cr), vceqq_u8(bytes[1], cr), vceqq_u8(bytes[2], cr),
                   vceqq_u8(bytes[3], cr));
    *low |= Mask64(LowBytes(bytes[0]), LowBytes(bytes[1]), LowBytes(bytes[2]), LowBytes(bytes[3]));
  }

  static unsigned MembersOf16(const char* bytes, std::string_view members) {
    const uint8x16_t block = Load(bytes);
    uint8x16_t found = vdupq_n_u8(0);
    for (char member : members) {
      found = vorrq_u8(found, vceqq_u8(block, vdupq_n_u8(static_cast<uint8_t>(member))));
    }
    const uint8x16_t weighted = vandq_u8(found, Weights());
    return AddBytes(vget_low_u8(weighted)) | AddBytes(vget_high_u8(weighted)) << 8;
  }

 private:
  static uint8x16_t Load(const char* at) { return vld1q_u8(reinterpret_cast<const uint8_t*>(at)); }
  static uint8x16_t LowBytes(uint8x16_t block) { return vcleq_u8(block, vdupq_n_u8('\r')); }
  static uint8x16_t Stops(uint8x16_t block) {
    return vorrq_u8(vorrq_u8(vceqq_u8(block, vdupq_n_u8('\r')), vceqq_u8(block, vdupq_n_u8('\n'))),
                    vceqq_u8(block, vdupq_n_u8(0)));
  }
  // The across-vector steps of 64-bit ARM, which 32-bit NEON (ARMv7) lacks, there made
  // of its 64-bit halves; every other step is the same on both.
  /// Whether any byte of block is not zero.
  static bool AnyByteSet(uint8x16_t block) {
#if defined(__aarch64__)
    return vmaxvq_u8(block) != 0;
#else
    const uint8x8_t either = vorr_u8(vget_low_u8(block), vget_high_u8(block));
    return vget_lane_u64(vreinterpret_u64_u8(either), 0) != 0;
#endif
  }
  /// The sum of the eight bytes, which here never passes 255 (each is a distinct bit).
  static unsigned AddBytes(uint8x8_t bytes) {
#if defined(__aarch64__)
    return vaddv_u8(bytes);
#else
    return static_cast<unsigned>(vget_lane_u64(vpaddl_u32(vpaddl_u16(vpaddl_u8(bytes))), 0));
#endif
  }
  /// The sums of neighbouring bytes: first's eight pairs, then second's.
  static uint8x16_t AddPairs(uint8x16_t first, uint8x16_t second) {
#if defined(__aarch64__)
    return vpaddq_u8(first, second);
#else
    return vcombine_u8(vpadd_u8(vget_low_u8(first), vget_high_u8(first)),
                       vpadd_u8(vget_low_u8(second), vget_high_u8(second)));
#endif
  }
  /// Four bits for each byte of a comparison, in byte order: NEON has no one-bit mask of
  /// a comparison, but narrowing each pair of bytes gives one of four bits each.
  static uint64_t Nibbles(uint8x16_t compared) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(compared), 4)), 0);
  }
  /// Each byte's bit within its half of 16.
  static uint8x16_t Weights() {
    static constexpr uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    return vld1q_u8(kWeights);
  }
  /// One bit for each byte of four comparisons: each byte weighted by its bit, then added
  /// up pairwise until eight bytes hold the 64 bits.
  static uint64_t Mask64(uint8x16_t first, uint8x16_t second, uint8x16_t third, uint8x16_t fourth) {
    const uint8x16_t weights = Weights();
    uint8x16_t sum = AddPairs(AddPairs(vandq_u8(first, weights), vandq_u8(second, weights)),
                              AddPairs(vandq_u8(third, weights), vandq_u8(fourth, weights)));
    sum = AddPairs(sum, sum);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
  }
};
#endif

/// The form the program runs, and every form this build has (for the tests, which hold
/// each against the plain rules).
#if defined(__SSE2__) && !defined(VESTRA_PORTABLE_SCAN)
using Native = Sse2;
#elif defined(__ARM_NEON) && !defined(VESTRA_PORTABLE_SCAN)
using Native = Neon;
#else
using Native = Portable;
#endif

#if defined(__SSE2__)
using BuiltForms = std::tuple<Portable, Sse2>;
#elif defined(__ARM_NEON)
using BuiltForms = std::tuple<Portable, Neon>;
#else
using BuiltForms = std::tuple<Portable>;
#endif

}  // namespace vestra::scan
