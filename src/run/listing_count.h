#pragma once

#include "run/run_state.h"

namespace vestra {

/// The listing count: slot 1 always, then each slot after it while its first byte
/// compares above "0"; an empty slot, a first byte of "0" or below (a blank, ".", "/",
/// "$") or a slot past 100 ends it. The count is shown, and the listings it reaches are
/// the ones the run never writes; the listing loop has an end test of its own.
int ListingCount(const RunState& state);

}  // namespace vestra
