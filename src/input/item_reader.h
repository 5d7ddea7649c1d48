#pragma once

#include "run/run_state.h"
#include "textio/byte_source.h"
#include "textio/text.h"
#include "textio/trap.h"

namespace vestra {

/// The next comma-separated item of the transaction log, by the board's item rules:
/// blanks before it skipped; a quoted item runs to the next quote, line ends and commas
/// included; an unquoted one to the next comma or CR, LFs dropped, leading blanks and
/// tabs and trailing blanks cut; NULs dropped everywhere. Raises 62 to the trap when
/// nothing but blanks is left where an item is to begin.
Text ReadItemFrom(ByteSource& source, ErrorTrap& trap);

/// ReadItemFrom on a channel open for reading: 62 when it is open for writing or
/// appending, 52 when it holds no file.
Text ReadItem(RunState& state, int channel);

}  // namespace vestra
