#pragma once

#include "run/run_state.h"

namespace vestra {

/// Reads the config file (ConfigPath) line by line into the directory list, slots 1 to
/// 100; a 101st line raises 9. Then the config file, the transaction log and every
/// listing the listing count reaches are guarded from writing for the rest of the run.
void ReadDirList(RunState& state);

}  // namespace vestra
