#pragma once

#include <string>
#include <vector>

#include "host/host_files.h"

namespace vestra {

/// VESTRA.LOG and VESTRA.ERR above limit_kb kilobytes are moved aside, whole.
struct RotationSettings {
  long limit_kb = 1024;
  /// The moved files of this many nights are kept, as the backups are.
  int keep_nights = 14;
};

/// Where the moved files go, each under the night's name.
inline const std::string kRotatedLogs = "vestra.nightly/logs";

/// At the end of a good night: moves each of the run log and the error file that is
/// larger than the limit into the logs folder as stamp-NN-NAME (a run then begins a new
/// one), and removes the files of all but the newest keep_nights nights there. Gives the
/// report's lines. A failure ends the night (NightStopped).
std::vector<std::string> RotateRunLogs(HostFiles& host, const std::string& stamp,
                                       const RotationSettings& settings);

}  // namespace vestra
