#pragma once

#include <string>
#include <vector>

#include "nightly/command/night_command.h"
#include "nightly/command/night_settings.h"
#include "run/run_state.h"

namespace vestra {

/// One night over the command's words: lock, recover, take the log, post it in chunks,
/// install each chunk's copies, archive, report. A restore puts the board back as it was
/// before its backup's night instead (a dry run says what that would do); a preview runs
/// the night over copies and says what it would change. What it did is added to report
/// (and appended to the night log). Returns the exit status: 2, with the usage, for a
/// command line the program does not take.
int RunNight(const NightCommand& command, Platform platform, const NightSettings& settings,
             std::string& report);

/// The night over the arguments after the program's name, as the program takes them.
int RunNight(const std::vector<std::string>& args, Platform platform, const NightSettings& settings,
             std::string& report);

}  // namespace vestra
