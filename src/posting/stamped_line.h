#pragma once

#include <string_view>

#include "run/run_state.h"

namespace vestra {

/// Writes label, today's date, between, the time and a line end to channel: the first
/// line of every record of the run log and the error file. Date and time come from one
/// reading of the clock, so a record written at midnight never mixes two days.
inline void WriteStampedLine(RunState& state, int channel, std::string_view label,
                             std::string_view between) {
  ClockReading now = state.clock.Now();
  state.channels.WriteText(channel, label);
  state.channels.WriteText(channel, DateText(now));
  state.channels.WriteText(channel, between);
  state.channels.WriteLine(channel, TimeText(now));
}

}  // namespace vestra
