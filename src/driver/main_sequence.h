#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"

namespace vestra {

/// Closes every channel and shows the final screen; returns the exit status: 0, or the
/// code that ended the run (or that closing failed with).
int EndRun(RunState& state, int error_code);

/// One whole run over the arguments after the program's name; returns the exit status.
/// Unless options say otherwise, the run first takes the lock on its working folder, and
/// once the config is read the locks on its listings' folders; a run that finds one held
/// touches no file and ends with 70.
int RunVestra(const std::vector<std::string>& args, Platform platform, RunOptions options = {});

}  // namespace vestra
