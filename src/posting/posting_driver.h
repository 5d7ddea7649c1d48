#pragma once

#include "run/run_state.h"

namespace vestra {

/// Posts the summaries of outfile.dat into every listing of the directory list, writes
/// the run log and the updated copies under $vestra, and reports what was never found.
void PostListings(RunState& state);

}  // namespace vestra
