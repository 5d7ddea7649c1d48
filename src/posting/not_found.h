#pragma once

#include "run/run_state.h"

namespace vestra {

/// Appends to VESTRA.ERR a three-line record, with the date and time of its writing, for
/// every summary line that no pass found (one without a leading "*"). The file stays
/// open on its channel until the run ends.
void ReportNotFound(RunState& state);

}  // namespace vestra
