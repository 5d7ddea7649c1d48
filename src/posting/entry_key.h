#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "textio/text.h"

namespace vestra {

/// The positions of a line that can hold a file's name.
constexpr int kEntryKeyPositions = 13;

/// What a byte of the key's positions does to the key.
enum class KeyByte : uint8_t { kKept, kSkipped, kEnds };

/// The bytes that end the key: the extension's "." and the "," after a name without one.
inline constexpr std::string_view kKeyEndBytes = ".,";
/// The bytes left out of the key: blanks and the "*" marks of earlier posts.
inline constexpr std::string_view kKeySkippedBytes = " *";

/// The class of every byte, made from the two lists above and of no locale; the scans
/// that look at many bytes at once are made from the same lists.
inline constexpr std::array<KeyByte, 256> kKeyBytes = [] {
  std::array<KeyByte, 256> classes{};
  classes.fill(KeyByte::kKept);
  for (char byte : kKeySkippedBytes) classes[static_cast<unsigned char>(byte)] = KeyByte::kSkipped;
  for (char byte : kKeyEndBytes) classes[static_cast<unsigned char>(byte)] = KeyByte::kEnds;
  return classes;
}();

inline KeyByte ClassOfKeyByte(char byte) { return kKeyBytes[static_cast<unsigned char>(byte)]; }

/// The file name without its extension, from the first 13 positions of a listing line or
/// a summary line: the bytes before the first "." or "," among them, less every blank
/// and "*" (the posted marks), case unchanged.
Text MakeEntryKey(std::string_view line);

/// The file name of an entry line: its bytes before the first blank or tab.
std::string_view EntryName(std::string_view line);

/// The file name of a summary line: its bytes before the first ",", behind the "*" marks
/// of earlier finds.
std::string_view SummaryName(std::string_view summary);

/// MakeEntryKey into key without allocating; returns the key's length.
size_t EntryKeyInto(std::string_view line, char (&key)[kEntryKeyPositions]);

/// Whether MakeEntryKey(line) equals key, without building the key.
bool EntryKeyEquals(std::string_view line, std::string_view key);

/// An entry key (at most 13 bytes) held in two words with its length, so that keys are
/// taken and compared without allocating.
struct PackedKey {
  uint64_t words[2] = {0, 0};

  bool empty() const { return words[0] == 0 && words[1] == 0; }
  size_t length() const { return Bytes()[kLengthByte]; }
  /// Byte i of the key, i below length().
  unsigned char at(size_t i) const { return Bytes()[i]; }
  friend bool operator==(const PackedKey&, const PackedKey&) = default;

  static constexpr size_t kLengthByte = sizeof(words) - 1;

 private:
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(words); }
};

/// A key of at most 13 bytes, packed; the empty key packs as PackedKey{}.
PackedKey PackKey(std::string_view key);

/// The key of a listing line, as MakeEntryKey gives it.
PackedKey PackedEntryKey(std::string_view line);

}  // namespace vestra
