// The built program on Windows with a standard output nobody reads: the run does its
// work, then ends with 57, as a screen that cannot be written ends it on any host.

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/small_board.h"
#include "support/test_support.h"

namespace vestra {
namespace {

TEST(Win32ScreenOutput, AScreenThatCannotBeWrittenFailsTheRun) {
  testing::ScratchDir scratch;
  testing::MakeSmallBoard();
  testing::ProgramOutcome outcome = testing::RunProgram(
      VESTRA_BINARY, ".", testing::kSmallBoardArgs, {"VESTRA_DRIVE_C=c"}, {.output_unread = true});
  EXPECT_EQ(outcome.status, code::kDeviceIoError);
  EXPECT_EQ(testing::ReadFile("c/pcb/gen/$vestra/dir1"),
            testing::CrLf({"GAME.ZIP  1234  A game", std::string(31, ' ') + "| D/L  1"}));
}

}  // namespace
}  // namespace vestra
