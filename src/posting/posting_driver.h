#pragma once

#include "run/run_state.h"

namespace vestra {

/// Posts the summaries of outfile.dat into every listing of the directory list, writes
/// the run log and the updated copies under $vestra, and reports what was never found.
void PostListings(RunState& state);

/// Whether the listing loop goes on to the slot: it stops at an empty slot, one that
/// begins with a blank, or past slot 100. Slot 1 is always posted.
bool NamesListing(const RunState& state, int slot);

}  // namespace vestra
