#pragma once

#include <span>
#include <string_view>

#include "textio/text.h"

namespace vestra {

/// What a search gives: when found, the slot of the line, from 1 to the line count.
struct EntryFind {
  bool found = false;
  int slot = 0;
};

/// Looks for the entry whose key is target among slots 1 to line_count of lines (slot 0
/// unused) with the board's halving search over a listing sorted by file name. Slots
/// outside 1 to line_count read as empty lines. When the halving search misses, the
/// pass is scanned from the top for the first line not beginning with a blank whose
/// key equals target. An empty target is never found.
EntryFind FindEntry(std::string_view target, std::span<const Text> lines, int line_count);

/// The halving search alone, without the scan from the top.
EntryFind HalvingSearch(std::string_view target, std::span<const Text> lines, int line_count);

}  // namespace vestra
