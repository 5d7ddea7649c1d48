#include "nightly/backups/rotation.h"

#include <cstdlib>
#include <optional>
#include <set>

#include "host/board_paths.h"
#include "nightly/commit/commit.h"
#include "nightly/store/night_files.h"
#include "nightly/store/night_names.h"
#include "run/own_files.h"

namespace vestra {

namespace {

/// The night part of a moved file's name: stamp-NN.
std::string NightOf(const std::string& name) {
  // 20261223-043000-01-VESTRA.LOG: the stamp is 15 bytes, then a dash and the number.
  size_t dash = name.find('-', 16);
  return dash == std::string::npos ? name : name.substr(0, dash);
}

int PruneRotated(NightFiles& files, int keep) {
  std::set<std::string> nights;
  for (const std::string& name : files.List(kRotatedLogs)) nights.insert(NightOf(name));
  int pruned = 0;
  while (nights.size() > static_cast<size_t>(keep)) {
    const std::string oldest = *nights.begin();
    nights.erase(nights.begin());
    for (const std::string& name : files.List(kRotatedLogs)) {
      if (NightOf(name) == oldest) files.Remove(JoinPath(kRotatedLogs, name));
    }
    ++pruned;
  }
  if (pruned > 0) files.SyncFolder(kRotatedLogs);
  return pruned;
}

}  // namespace

std::vector<std::string> RotateRunLogs(HostFiles& host, const std::string& stamp,
                                       const RotationSettings& settings) {
  NightFiles files(host);
  BoardPaths paths(
      host, [](char) -> std::optional<std::string> { return std::nullopt; },
      std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
  std::vector<std::string> said;
  std::string night;
  // Both files move in one commit: stopped between them, the next night moves the other.
  Journal journal;
  journal.rotation = true;
  for (std::string_view own : {kRunLogName, kErrorFileName}) {
    ResolvedPath path = paths.Resolve(own);
    if (path.error != 0 || !path.exists) continue;
    std::optional<HostStat> stat = files.StatOf(path.host_path);
    if (!stat || stat->is_directory ||
        stat->size <= static_cast<uint64_t>(settings.limit_kb) * 1024) {
      continue;
    }
    files.MakeFolder(FolderOf(kRotatedLogs));
    files.MakeFolder(kRotatedLogs);
    // Both files of one night share its number; a second night of the same second
    // gets the next.
    if (night.empty()) night = NextNumbered(files.List(kRotatedLogs), stamp);
    const std::string to = JoinPath(kRotatedLogs, night + "-" + std::string(own));
    journal.replacements.push_back(Replacement{path.host_path, to});
    said.push_back("Moved " + std::string(own) + " (" + std::to_string(stat->size / 1024) +
                   " KB) to " + to + "; the next run begins a new one.");
  }
  if (!journal.replacements.empty()) Commit(files, journal, {kRotatedLogs});
  if (files.Exists(kRotatedLogs)) {
    if (int pruned = PruneRotated(files, settings.keep_nights); pruned > 0) {
      said.push_back("Moved run logs pruned: " + std::to_string(pruned) + ".");
    }
  }
  return said;
}

}  // namespace vestra
