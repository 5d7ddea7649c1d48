#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host_files.h"

namespace vestra {

class FolderCache;

/// Looks up the host directory for a drive letter ("C" for C:); nullopt when unset.
using DriveLookup = std::function<std::optional<std::string>(char drive)>;

/// Reads VESTRA_DRIVE_X from the environment.
DriveLookup EnvironmentDrives();

/// A board path turned into a host path.
struct ResolvedPath {
  /// 0 when the path could be resolved, otherwise the board's code: 52 empty path,
  /// 64 a bad byte in a component, 76 a missing or non-directory component on the way,
  /// or the code of a host error met while looking (ErrorCodeOf).
  int error = 0;
  std::string host_path;
  /// The last component exists (under host_path).
  bool exists = false;
  /// The host directory that holds (or would hold) the last component.
  std::string parent;
};

/// Turns paths as the board spells them (c:\pcb\gen\dir1) into host paths: "\" and "/"
/// separate, X: is the folder VESTRA_DRIVE_X names (the root when unset), every
/// component is matched without regard to ASCII case (an exact match first, then the
/// first match in byte order), trailing blanks of a component are dropped and empty
/// components skipped. A missing last component keeps its spelling, except the
/// program's own files: a component that names one of them, in any case, is looked up
/// by that file's one spelling (exact first, then the first case variant in byte order),
/// and is created by it.
///
/// What a look-up learns is kept for the run, so that its cost does not grow with what a
/// folder holds: a name is first looked for as spelt, by one Stat; only when that
/// spelling is missing is the folder listed, once a run. A path resolved once costs no
/// host call the next time. The run's own making and removing of names keeps what is
/// known true (NoteMade, NoteRemoved); changes that others make during the run are not
/// seen, as they would not be by a run that looked a moment earlier.
class BoardPaths {
 public:
  /// own_names: the one spelling of each of the program's own files and folders.
  BoardPaths(HostFiles& files, DriveLookup drives, std::vector<std::string> own_names);
  ~BoardPaths();

  ResolvedPath Resolve(std::string_view board_path);
  /// The run has made the file or folder that resolved names.
  void NoteMade(const ResolvedPath& resolved);
  /// The run has removed the file that resolved names.
  void NoteRemoved(const ResolvedPath& resolved);

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  ResolvedPath Look(std::string_view board_path);
  /// The one spelling of the own file that name stands for, or name itself.
  const std::string& OwnSpelling(const std::string& name) const;

  HostFiles& files_;
  DriveLookup drives_;
  std::vector<std::string> own_names_;
  /// The drives' host folders, each once found to be a folder.
  std::unordered_map<char, std::string> drive_folders_;
  std::unique_ptr<FolderCache> folders_;
  /// Every path resolved so far with what it gave, until the run makes or removes a name.
  std::unordered_map<std::string, ResolvedPath, TextHash, std::equal_to<>> resolved_;
};

}  // namespace vestra
