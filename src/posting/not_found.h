#pragma once

#include <string_view>

#include "run/run_state.h"

namespace vestra {

/// A not-found record of VESTRA.ERR begins with this, then the date and time.
inline constexpr std::string_view kNotFoundRecordStart = "Not found Error occurred on ";
/// Its second line is two blanks, the file's name before the dot and this.
inline constexpr std::string_view kNotFoundNameTail = " not found in dirs, you may not have  ";

/// Appends to VESTRA.ERR a three-line record, with the date and time of its writing, for
/// every summary line that no pass found (one without a leading "*"). The file stays
/// open on its channel until the run ends.
void ReportNotFound(RunState& state);

}  // namespace vestra
