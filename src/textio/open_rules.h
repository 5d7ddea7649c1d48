#pragma once

#include <string_view>

#include "host/board_paths.h"
#include "host/host_files.h"

namespace vestra {

enum class FileMode { kReading, kWriting, kAppending };

/// The tests an open of a file or the making of a folder makes before it asks the host,
/// in their order: the empty path 52, a bad byte 64, a missing or non-directory component
/// on the way 76; for reading a missing file 53 and a folder 75; for writing or
/// appending over a name that is there the same file in use 55, a folder or a read-only
/// file 75; for a new name a folder gone 76 or one that refuses new entries 75. The
/// channels run them before they open or make anything; a look ahead asks them what a
/// run would meet, with nothing opened or made: they only resolve and stat.
class OpenRules {
 public:
  OpenRules(HostFiles& files, BoardPaths& paths) : files_(files), paths_(paths) {}

  /// The path's own tests; 0 when it resolves.
  int Resolve(std::string_view path, ResolvedPath* resolved);
  /// Stat of the name as an open in mode looks at it: writing empties the name itself,
  /// so a link there is looked at as a link, never followed; appending follows it, and a
  /// link to a file not there yet is looked at as the link (a new name).
  HostError StatName(const ResolvedPath& resolved, FileMode mode, HostStat* stat);
  /// An open in mode of a new name that is a link makes the file the link names, in that
  /// file's folder: the host's create tells what that folder allows.
  static bool FollowsLink(FileMode mode, const HostStat& stat) {
    return mode == FileMode::kAppending && stat.is_link;
  }
  /// An open that makes the name anew: none there, or a link that writing replaces.
  static bool NewName(const ResolvedPath& resolved, const HostStat& stat) {
    return !resolved.exists || stat.is_link;
  }
  /// The tests of a name that StatName looked at (stat), in_use when the file is open
  /// for another use or only read; 0 when they pass. A new name for writing or appending
  /// passes here and has its folder tested (NewNameFolder).
  static int NameCode(const ResolvedPath& resolved, FileMode mode, const HostStat& stat,
                      bool in_use);
  /// The host folder a new name goes in: 76 when it has gone, 75 when it refuses new
  /// entries.
  int NewNameFolder(const std::string& folder);
  /// A host failure while a new name is made: ENOENT there is the folder gone (76).
  static int NewNameErrorCode(HostError err);

  /// What opening path in mode raises before the host is asked, with nothing open on any
  /// channel: 0 when the open goes on to the host.
  int OpenCode(std::string_view path, FileMode mode);
  /// What making the folder path raises before the host is asked (75 for a name that is
  /// there, whatever it is); 0 when the making goes on to the host.
  int MakeDirectoryCode(std::string_view path);
  /// MakeDirectoryCode of a resolved path.
  int MakeDirectoryCode(const ResolvedPath& resolved);

 private:
  HostFiles& files_;
  BoardPaths& paths_;
};

}  // namespace vestra
