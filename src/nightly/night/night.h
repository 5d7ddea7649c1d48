#pragma once

#include <string>
#include <vector>

#include "nightly/command/night_settings.h"
#include "run/run_state.h"

namespace vestra {

/// One night over the arguments after the program's name: lock, recover, take the log,
/// post it in chunks, install each chunk's copies, archive, report. With "--restore"
/// and a backup's name (the newest without one), puts the board back as it was before
/// that backup's night instead ("--dry-run" says what that would do); with "--preview",
/// runs the night over copies and says what it would change. What it did is added to report (and
/// appended to the night log). Returns the exit status.
int RunNight(const std::vector<std::string>& args, Platform platform, const NightSettings& settings,
             std::string& report);

}  // namespace vestra
