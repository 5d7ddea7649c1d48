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
///
/// With a name (a file that stands by that exact name as an entry of a listing the run
/// posts), both take a line only when its EntryName is that name as well: X.ASM's counts
/// never go to X.AQM beside it. The halving search still steers by keys alone.
EntryFind FindEntry(std::string_view target, std::span<const Text> lines, int line_count,
                    std::string_view name = {});

/// The halving search alone, without the scan from the top.
EntryFind HalvingSearch(std::string_view target, std::span<const Text> lines, int line_count,
                        std::string_view name = {});

}  // namespace vestra
