// Two working folders serving one board: a run in each at once would write the same
// copies. A run held in the middle of its pass in one folder keeps the board's listing
// folder locked; a run of VESTRA or a night started in the other folder ends at once with
// 70 and touches nothing, and once the first run is gone the other folder's run works.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/posix_held_run.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::HeldRun;

TEST(ListingLocks, ARunInAnotherWorkingFolderOfTheBoardEndsWith70AndTouchesNothing) {
  testing::ScratchDir scratch;
  fs::create_directory("other");
  HeldRun first;
  ASSERT_TRUE(first.Hold());
  const testing::FileTree written = testing::FilesBelow();
  const std::string board = "VESTRA_DRIVE_C=" + (scratch.path() / "c").string();

  testing::ProgramOutcome by_hand =
      testing::RunProgram(VESTRA_BINARY, "other", HeldRun::kArgs, {board}, {.timeout_seconds = 20});
  EXPECT_EQ(by_hand.status, code::kPermissionDenied);
  // The same screen as a run locked out of the working folder itself.
  testing::ProgramOutcome beside =
      testing::RunProgram(VESTRA_BINARY, ".", HeldRun::kArgs, HeldRun::kEnvironment);
  EXPECT_TRUE(testing::EndsLockedOut(beside)) << beside.screen;
  EXPECT_EQ(by_hand.screen, beside.screen);
  EXPECT_EQ(testing::FilesBelow(), written);

  testing::ProgramOutcome night = testing::RunProgram(
      VESTRA_NIGHTLY_BINARY, "other", HeldRun::kArgs, {board}, {.timeout_seconds = 20});
  EXPECT_EQ(night.status, code::kPermissionDenied);
  EXPECT_EQ(night.screen.substr(night.screen.find('\n') + 1),
            "Another night or a VESTRA run is working on the listings in " +
                (scratch.path() / "c/pcb/gen").string() + "; this night changed nothing.\n");
  EXPECT_EQ(testing::FilesBelow(), written);

  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.Finish().signal, SIGTERM);
  testing::ProgramOutcome after =
      testing::RunProgram(VESTRA_BINARY, "other", HeldRun::kArgs, {board}, {.timeout_seconds = 20});
  EXPECT_EQ(after.status, 0) << after.screen;
  EXPECT_TRUE(testing::Exists("other/outfile.dat"));
}

}  // namespace
}  // namespace vestra
