#pragma once

#include <bit>
#include <string_view>

#include "posting/entry_key.h"
#include "textio/byte_scan.h"

namespace vestra {

/// The key of a line of at least 16 bytes in its two common shapes, looked at in one
/// step: a name ended by an end byte (or filling all 13 positions) with no skipped byte
/// before it, and a line blank over all 13 positions. Anything else is left to the byte
/// rules (false).
template <typename Form>
bool QuickEntryKeyOf(std::string_view line, PackedKey& packed) {
  if (line.size() < 16) return false;
  constexpr unsigned kPositions = (1U << kEntryKeyPositions) - 1;
  if ((Form::MembersOf16(line.data(), " ") & kPositions) == kPositions) {
    packed = PackedKey{};
    return true;
  }
  const unsigned end_mask = Form::MembersOf16(line.data(), kKeyEndBytes) | 1U << kEntryKeyPositions;
  const int length = std::countr_zero(end_mask);
  if ((Form::MembersOf16(line.data(), kKeySkippedBytes) & ((1U << length) - 1)) != 0) return false;
  packed = PackKey(line.substr(0, static_cast<size_t>(length)));
  return true;
}

}  // namespace vestra
