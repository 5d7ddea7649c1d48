#pragma once

#include <cstdint>
#include <string_view>

namespace vestra {

/// A checksum of bytes, taken piece by piece: the sum of a file's first bytes tells
/// whether the file still begins with them. (64-bit FNV-1a.)
inline constexpr uint64_t kSumOfNothing = 14695981039346656037ull;

/// The sum of the bytes that sum was taken of, followed by bytes.
inline uint64_t SumOf(uint64_t sum, std::string_view bytes) {
  for (char byte : bytes) {
    sum ^= static_cast<unsigned char>(byte);
    sum *= 1099511628211ull;
  }
  return sum;
}

}  // namespace vestra
