#include "driver/main_sequence.h"

#include <gtest/gtest.h>

#include "support/board_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::BoardRun;
using testing::RunBoard;
using testing::ScratchDir;

TEST(RunVestra, UsageScreenForFewerThanTwoWords) {
  ScratchDir dir;
  BoardRun none = RunBoard({});
  BoardRun one = RunBoard({"c:\\pcb\\vestra.cfg"});
  EXPECT_EQ(none.status, 0);
  EXPECT_TRUE(none.calls.empty());
  EXPECT_EQ(one.screen, none.screen);
  EXPECT_EQ(none.screen.substr(0, 26), "                   VESTRA\n");
}

TEST(RunVestra, MissingConfigIsNamedOnRows21And22) {
  ScratchDir dir;
  std::filesystem::create_directories("c/pcb");
  BoardRun result = RunBoard({"c:\\pcb\\nothere.cfg", "c:\\pcb\\download.txt"});
  EXPECT_EQ(result.status, code::kFileNotFound);
  EXPECT_NE(
      result.screen.find("\nC:\\PCB\\NOTHERE.CFG not found....\nCheck your setup and restart\n"),
      std::string::npos);
  EXPECT_FALSE(testing::Exists("outfile.dat"));
}

}  // namespace
}  // namespace vestra
