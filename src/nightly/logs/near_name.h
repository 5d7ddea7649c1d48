#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace vestra {

/// Of names, the one nearest to name, case aside, when it is at most two letters away
/// (a letter changed, added or taken away, or two side by side swapped, counting one
/// each): a log path mistyped names no file while the board's log stands beside it.
std::optional<std::string> NearName(const std::string& name, const std::vector<std::string>& names);

/// The name in the host folder near the missing file's name, if the folder can be
/// listed and holds one.
std::optional<std::string> NearNameIn(HostFiles& files, const std::string& folder,
                                      const std::string& name);

/// "no C:\PCB\MAIN\DOWNLAOD.TXT; the folder holds DOWNLOAD.TXT".
std::string NearNameWords(const std::string& board_path, const std::string& near);

/// A log was ever taken from a path of that name: the queue, the archive or the refused
/// logs hold one named after it.
bool TakenBefore(HostFiles& files, const std::vector<std::string>& folders,
                 const std::string& log_name);

}  // namespace vestra
