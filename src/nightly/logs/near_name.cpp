#include "nightly/logs/near_name.h"

#include <algorithm>

namespace vestra {

namespace {

constexpr size_t kNearest = 2;

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

/// The edits from a to b: changes, additions, removals, and swaps of two neighbours.
size_t EditsBetween(const std::string& a, const std::string& b) {
  const size_t rows = a.size() + 1;
  const size_t cols = b.size() + 1;
  std::vector<size_t> d(rows * cols);
  auto at = [&](size_t i, size_t j) -> size_t& { return d[i * cols + j]; };
  for (size_t i = 0; i < rows; ++i) at(i, 0) = i;
  for (size_t j = 0; j < cols; ++j) at(0, j) = j;
  for (size_t i = 1; i < rows; ++i) {
    for (size_t j = 1; j < cols; ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, at(i - 2, j - 2) + 1);
      }
      at(i, j) = best;
    }
  }
  return at(rows - 1, cols - 1);
}

}  // namespace

std::optional<std::string> NearName(const std::string& name,
                                    const std::vector<std::string>& names) {
  const std::string wanted = Upper(name);
  std::optional<std::string> nearest;
  size_t nearest_edits = kNearest + 1;
  for (const std::string& candidate : names) {
    const std::string upper = Upper(candidate);
    // Names far apart in length are never near; the table stays small.
    const size_t apart =
        upper.size() > wanted.size() ? upper.size() - wanted.size() : wanted.size() - upper.size();
    if (apart > kNearest) continue;
    const size_t edits = EditsBetween(wanted, upper);
    if (edits < nearest_edits) {
      nearest = candidate;
      nearest_edits = edits;
    }
  }
  return nearest;
}

std::optional<std::string> NearNameIn(HostFiles& files, const std::string& folder,
                                      const std::string& name) {
  std::vector<std::string> names;
  if (files.ListDirectory(folder, &names) != HostError::kNone) return std::nullopt;
  std::sort(names.begin(), names.end());
  return NearName(name, names);
}

std::string NearNameWords(const std::string& board_path, const std::string& near) {
  return "no " + board_path + "; the folder holds " + near;
}

bool TakenBefore(HostFiles& files, const std::vector<std::string>& folders,
                 const std::string& log_name) {
  // Each is named after the night's time, a number and the log's name:
  // 19890707-213005-01-download.txt.
  const std::string wanted = "-" + Upper(log_name);
  for (const std::string& folder : folders) {
    std::vector<std::string> names;
    if (files.ListDirectory(folder, &names) != HostError::kNone) continue;
    for (const std::string& name : names) {
      const std::string upper = Upper(name);
      if (upper.size() > wanted.size() &&
          upper.compare(upper.size() - wanted.size(), wanted.size(), wanted) == 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace vestra
