#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "run/run_state.h"
#include "textio/text.h"

namespace vestra {

/// One line of a listing, by the text-file line rules, and where the passes put it.
struct SurveyedLine {
  /// Where its bytes begin in the listing.
  uint64_t offset = 0;
  Text text;
  /// The pass that keeps it in a slot, from 1; 0 for a line no pass keeps (the header,
  /// and the lines between kept ones that are never searched).
  int pass = 0;
  int slot = 0;
};

/// Every line of a listing and every pass a run would read of it.
struct ListingSurvey {
  /// By line number: line 1 is lines[0].
  std::vector<SurveyedLine> lines;
  /// By pass: the line numbers of its slots, slot 1 first.
  std::vector<std::vector<int>> passes;

  /// A pass's lines as the search is given them: slot 0 unused.
  std::vector<Text> SlotsOf(size_t pass) const;
};

/// Reads the listing open on the listing channel with the run's own pass reader, as a
/// run with summary_total summary lines would (the room a pass has depends on it), and
/// bytes, the same listing as read from the file, line by line. Reads only: no summary
/// line is looked up and nothing is written.
ListingSurvey SurveyListing(RunState& state, std::string bytes, int summary_total);

}  // namespace vestra
