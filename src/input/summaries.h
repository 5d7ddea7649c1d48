#pragma once

#include "run/run_state.h"

namespace vestra {

/// Opens the transaction log, makes outfile.dat fresh, loads the log and writes one
/// summary line per upload and per file first seen as a download, then closes both.
/// When the work file could not be made fresh, raises 52 once the summaries are
/// written, so the run never posts from an earlier run's lines.
void ProcessTransactions(RunState& state);

/// Leaves outfile.dat existing, empty and open for appending on channel 2. Returns
/// whether every step went through: false when any was denied (and passed over).
bool CreateWorkFile(RunState& state);

/// Shows the progress display on rows 18 to 20 and writes the summary lines of the
/// loaded table to channel 2; the Kind of every download it counts becomes a blank.
void WriteSummaries(RunState& state);

}  // namespace vestra
