#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vestra {

/// An entry of a listing whose note lines change: its entry line, the lines under it
/// that go and those that come in their place.
struct ChangedEntry {
  std::string entry;
  std::vector<std::string> before;
  std::vector<std::string> after;
  friend bool operator==(const ChangedEntry&, const ChangedEntry&) = default;
};

/// The entries whose lines differ between two forms of a listing, in listing order. A
/// night changes only the lines that begin with a blank under an entry, so the lines
/// that begin otherwise pair the two forms off, block by block; where they do not, the
/// lines that differ are given as one change under the last line before them that both
/// forms hold.
std::vector<ChangedEntry> ChangedEntries(std::string_view before, std::string_view after);

}  // namespace vestra
