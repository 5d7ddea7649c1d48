// Two runs in one working folder on Windows: while the lock file is held open, a run ends
// at once with 70 and touches nothing; once it is let go, a run goes on as before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win32_host_files.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

TEST(Win32OneRunAtATime, ARunBesideAHeldLockEndsWith70AndTouchesNothing) {
  testing::ScratchDir scratch;
  testing::WriteFile("c/pcb/vestra.cfg", testing::CrLf({"c:\\pcb\\gen\\dir1"}));
  testing::WriteFile("c/pcb/gen/dir1", testing::CrLf({"GAME.ZIP  1234  A game"}));
  testing::WriteFile("c/pcb/download.txt", testing::CrLf({"(U),ANN,1,2,GAME.ZIP,3,4,5"}));
  const std::vector<std::string> args = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};
  const std::vector<std::string> environment = {"VESTRA_DRIVE_C=c"};

  Win32HostFiles first_run;
  int lock = -1;
  ASSERT_EQ(first_run.LockFolder(".", &lock), HostError::kNone);
  const testing::FileTree before = testing::FilesBelow();
  testing::ProgramOutcome second = testing::RunProgram(VESTRA_BINARY, ".", args, environment);
  EXPECT_EQ(second.status, code::kPermissionDenied);
  EXPECT_TRUE(testing::EndsLockedOut(second)) << second.screen;
  EXPECT_EQ(testing::FilesBelow(), before);

  EXPECT_EQ(first_run.Close(lock), HostError::kNone);
  testing::ProgramOutcome third = testing::RunProgram(VESTRA_BINARY, ".", args, environment);
  EXPECT_EQ(third.status, 0) << third.screen;
  EXPECT_TRUE(testing::Exists("c/pcb/gen/$vestra/dir1"));
  EXPECT_FALSE(testing::Exists(kLockFileName));
}

}  // namespace
}  // namespace vestra
