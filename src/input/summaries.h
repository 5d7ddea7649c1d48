#pragma once

#include "driver/run_state.h"

namespace vestra {

/// Opens the transaction log, makes outfile.dat fresh, loads the log and writes one
/// summary line per upload and per file first seen as a download, then closes both.
void ProcessTransactions(RunState& state);

}  // namespace vestra
