#pragma once

// A run state over a scratch folder, for the tests of the input stage.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run/run_state.h"
#include "support/screen_rows.h"
#include "support/test_support.h"

namespace vestra::testing {

/// One log record as the board writes it: eight items, CR LF.
inline std::string Record(const std::string& kind, const std::string& user,
                          const std::string& file_name) {
  return kind + "," + user + ",07-08-1989,21:30:05," + file_name + ",12345,2400,Z\r\n";
}

class InputTest : public ::testing::Test {
 protected:
  InputTest() : state_(std::make_unique<RunState>(platform_.platform())) {}

  RunState& state() { return *state_; }

  /// A screen row without its trailing blanks.
  std::string Row(int row) const { return RowText(state_->screen, row); }

  /// Runs body the way the main sequence does: a run that the trap ends still gets its
  /// files closed. Returns the code the run ended with, or 0.
  template <typename Body>
  int RunStep(Body&& body) {
    int ended = EndCodeOf(body);
    state_->channels.CloseAllAtEnd();
    return ended;
  }

  ScratchDir dir_;
  TestPlatform platform_;
  std::unique_ptr<RunState> state_;
};

}  // namespace vestra::testing
