// Two runs of the built program in one working folder: the second finds the first's lock
// and ends at once, touching nothing; the lock goes with the process that held it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/posix_held_run.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::HeldRun;

TEST(OneRunAtATime, ASecondRunBesideAHeldOneEndsWith70AndTouchesNothing) {
  testing::ScratchDir scratch;
  HeldRun first;
  ASSERT_TRUE(first.Hold());
  const testing::FileTree written = testing::FilesBelow();
  ASSERT_EQ(written.count("outfile.dat"), 1u) << "the first run has made its work file";

  testing::ProgramOutcome second =
      testing::RunProgram(VESTRA_BINARY, ".", HeldRun::kArgs, HeldRun::kEnvironment);
  EXPECT_EQ(second.status, code::kPermissionDenied);
  EXPECT_TRUE(testing::EndsLockedOut(second)) << second.screen;
  EXPECT_EQ(testing::FilesBelow(), written);

  kill(first.pid(), SIGTERM);
  testing::ProgramOutcome ended = first.Finish();
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_EQ(ended.screen, "");

  // The killed run left no lock behind.
  std::filesystem::remove(HeldRun::kListing);
  testing::WriteFile(HeldRun::kListing, testing::CrLf({"GAME.ZIP  1234  A game"}));
  testing::ProgramOutcome third =
      testing::RunProgram(VESTRA_BINARY, ".", HeldRun::kArgs, HeldRun::kEnvironment);
  EXPECT_EQ(third.status, 0) << third.screen;
}

}  // namespace
}  // namespace vestra
