#include "nightly/backups/listing_diff.h"

#include <algorithm>

#include "nightly/backups/installed.h"

namespace vestra {

namespace {

using Lines = std::vector<std::string_view>;

/// A line that begins a block: any but one led by a blank.
bool BeginsBlock(std::string_view line) { return line.empty() || line.front() != ' '; }

/// The lines where each block begins.
std::vector<size_t> BlockStarts(const Lines& lines) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0 || BeginsBlock(lines[i])) starts.push_back(i);
  }
  return starts;
}

/// The change between two runs of lines, their first and last lines alike left out;
/// with follow, the entry is the last line alike before the change.
void AddChange(std::string_view entry, bool follow, const Lines& a, size_t a_begin, size_t a_end,
               const Lines& b, size_t b_begin, size_t b_end, std::vector<ChangedEntry>& changes) {
  while (a_begin < a_end && b_begin < b_end && a[a_begin] == b[b_begin]) {
    if (follow) entry = a[a_begin];
    ++a_begin;
    ++b_begin;
  }
  while (a_end > a_begin && b_end > b_begin && a[a_end - 1] == b[b_end - 1]) {
    --a_end;
    --b_end;
  }
  if (a_begin == a_end && b_begin == b_end) return;
  ChangedEntry change{std::string(entry), {}, {}};
  for (size_t i = a_begin; i < a_end; ++i) change.before.emplace_back(a[i]);
  for (size_t i = b_begin; i < b_end; ++i) change.after.emplace_back(b[i]);
  changes.push_back(std::move(change));
}

}  // namespace

std::vector<ChangedEntry> ChangedEntries(std::string_view before, std::string_view after) {
  const Lines a = LinesOf(before);
  const Lines b = LinesOf(after);
  std::vector<ChangedEntry> changes;
  const std::vector<size_t> a_starts = BlockStarts(a);
  const std::vector<size_t> b_starts = BlockStarts(b);
  bool paired = a_starts.size() == b_starts.size();
  for (size_t i = 0; paired && i < a_starts.size(); ++i) {
    paired = a[a_starts[i]] == b[b_starts[i]];
  }
  if (!paired) {
    AddChange("", true, a, 0, a.size(), b, 0, b.size(), changes);
    return changes;
  }
  for (size_t i = 0; i < a_starts.size(); ++i) {
    const size_t a_end = i + 1 < a_starts.size() ? a_starts[i + 1] : a.size();
    const size_t b_end = i + 1 < b_starts.size() ? b_starts[i + 1] : b.size();
    AddChange(a[a_starts[i]], false, a, a_starts[i] + 1, a_end, b, b_starts[i] + 1, b_end, changes);
  }
  return changes;
}

}  // namespace vestra
