// The built programs on Windows: with a standard output nobody reads, the run does its
// work, then ends with 57, as a screen that cannot be written ends it on any host; what
// the three programs print ends its lines as on every host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Text for the sysop ends its lines with LF alone, whichever program prints it: the
// C library's own line ends never reach it.
TEST(Win32ScreenOutput, EveryProgramsTextEndsItsLinesWithLfAlone) {
  testing::ScratchDir scratch;
  testing::MakeSmallBoard();
  const struct {
    const char* program;
    std::vector<std::string> words;
  } cases[] = {
      {VESTRA_BINARY, {}},
      {VESTRA_BINARY, testing::kSmallBoardArgs},
      {VESTRA_NIGHTLY_BINARY, {"--help"}},
      {VESTRA_NIGHTLY_BINARY, {"--version"}},
      {VESTRA_NIGHTLY_BINARY,
       {"--check", testing::kSmallBoardArgs[0], testing::kSmallBoardArgs[1]}},
      {VESTRA_BULLETINS_BINARY, {"--help"}},
      {VESTRA_BULLETINS_BINARY, {"--version"}},
  };
  for (const auto& c : cases) {
    const testing::ProgramOutcome outcome =
        testing::RunProgram(c.program, ".", c.words, {"VESTRA_DRIVE_C=c"});
    SCOPED_TRACE(std::string(c.program) + " " + (c.words.empty() ? "" : c.words.front()));
    EXPECT_NE(outcome.screen.find('\n'), std::string::npos) << outcome.screen;
    EXPECT_EQ(outcome.screen.find('\r'), std::string::npos) << outcome.screen;
  }
}

}  // namespace
}  // namespace vestra
