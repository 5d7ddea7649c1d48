// Two working folders of one board on Windows: while another run holds the lock file of
// the listings' folder, a run in the other working folder ends at once with 70 and
// touches nothing; once it is let go, the run goes on and leaves no lock file behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/win32_host_files.h"
#include "support/program_run.h"
#include "support/small_board.h"
#include "support/test_support.h"

namespace vestra {
namespace {

TEST(Win32ListingLocks, ARunInAnotherWorkingFolderOfTheBoardEndsWith70AndTouchesNothing) {
  testing::ScratchDir scratch;
  testing::MakeSmallBoard();
  std::filesystem::create_directory("other");
  const std::vector<std::string>& args = testing::kSmallBoardArgs;
  const std::vector<std::string> environment = {"VESTRA_DRIVE_C=" +
                                                (scratch.path() / "c").string()};

  Win32HostFiles first_run;
  int lock = -1;
  ASSERT_EQ(first_run.LockFolder("c/pcb/gen", &lock), HostError::kNone);
  const testing::FileTree before = testing::FilesBelow();
  testing::ProgramOutcome second = testing::RunProgram(VESTRA_BINARY, "other", args, environment);
  EXPECT_EQ(second.status, code::kPermissionDenied);
  EXPECT_TRUE(testing::EndsLockedOut(second)) << second.screen;
  EXPECT_EQ(testing::FilesBelow(), before);

  EXPECT_EQ(first_run.Close(lock), HostError::kNone);
  testing::ProgramOutcome third = testing::RunProgram(VESTRA_BINARY, "other", args, environment);
  EXPECT_EQ(third.status, 0) << third.screen;
  EXPECT_TRUE(testing::Exists("c/pcb/gen/$vestra/dir1"));
  EXPECT_FALSE(testing::Exists(std::string("c/pcb/gen/") + kLockFileName));
}

}  // namespace
}  // namespace vestra
