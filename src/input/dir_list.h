#pragma once

#include "run/run_state.h"

namespace vestra {

/// Reads the config file (ConfigPath) line by line into the directory list, slots 1 to
/// 100; a 101st line raises 9.
void ReadDirList(RunState& state);

}  // namespace vestra
