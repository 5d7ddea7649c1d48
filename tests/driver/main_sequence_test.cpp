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

// While another run holds the working folder's lock, a run makes no host call but the
// lock's and ends with 70 under the banner. A caller that holds the lock itself runs the
// program without taking it; once the lock is let go, runs go on as before.
TEST(RunVestra, ALockedWorkingFolderEndsTheRunWith70) {
  ScratchDir dir;
  testing::WriteFile("c/pcb/vestra.cfg", testing::CrLf({"c:\\pcb\\dir1"}));
  testing::WriteFile("c/pcb/dir1", testing::CrLf({"GAME.ZIP  1234  A game"}));
  testing::WriteFile("c/pcb/download.txt", testing::CrLf({"(U),ANN,1,2,GAME.ZIP,3,4,5"}));
  const std::vector<std::string> args = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};
  std::unique_ptr<HostFiles> other_run = SystemHostFiles();
  int lock = -1;
  ASSERT_EQ(other_run->LockFolder(".", &lock), HostError::kNone);

  BoardRun locked = RunBoard(args);
  EXPECT_EQ(locked.status, code::kPermissionDenied);
  EXPECT_EQ(locked.calls, std::vector<std::string>{"LockFolder"});
  const std::string banner_end =
      "    Currently processing transaction file - C:\\PCB\\DOWNLOAD.TXT\n";
  EXPECT_EQ(locked.screen.substr(locked.screen.size() - banner_end.size() - 25),
            banner_end + "Unrecoverable error-- 70\n");
  EXPECT_FALSE(testing::Exists("outfile.dat"));

  EXPECT_EQ(RunBoard(args, {}, RunOptions{.take_lock = false}).status, 0);
  EXPECT_TRUE(testing::Exists("c/pcb/$vestra/dir1"));
  other_run->Close(lock);
  EXPECT_EQ(RunBoard(args).status, 0);
}

}  // namespace
}  // namespace vestra
