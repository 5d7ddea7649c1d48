// Two working folders serving one board: a run in each at once would write the same
// copies. A run held in the middle of its pass in one folder, or a night held while it
// posts, keeps the board's listing folder locked; a run of VESTRA or a night started in
// the other folder ends at once with 70 and touches nothing, and once the first is gone
// the other folder's run works.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "nightly/night/night_report.h"
#include "support/flowed_text.h"
#include "support/posix_held_run.h"
#include "support/posix_lease.h"
#include "support/program_run.h"
#include "support/small_board.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::HeldRun;

// VESTRA by hand ends 70 at once; a night waits VESTRA_NIGHTLY_WAIT seconds, then ends
// 70 having changed nothing, or posts once the other lets go.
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

  testing::ProgramOutcome night =
      testing::RunProgram(VESTRA_NIGHTLY_BINARY, "other", HeldRun::kArgs,
                          {board, "VESTRA_NIGHTLY_WAIT=1"}, {.timeout_seconds = 20});
  EXPECT_EQ(night.status, code::kPermissionDenied);
  EXPECT_EQ(night.screen.substr(night.screen.find('\n') + 1),
            FitToWidth("Another night or a VESTRA run is working on the listings in " +
                       (scratch.path() / "c/pcb/gen").string() +
                       "; this night waited 1 second for it; this night changed nothing.\n"
                       "Night ended with status 70.\n"));
  EXPECT_EQ(testing::FilesBelow(), written);

  // Given time, a night waits for the other to let go, then posts.
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  pid_t waiting = testing::StartProgram(VESTRA_NIGHTLY_BINARY, "other", HeldRun::kArgs,
                                        {board, "VESTRA_NIGHTLY_WAIT=30"}, output[1]);
  close(output[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.Finish().signal, SIGTERM);
  testing::ProgramOutcome waited = testing::FinishProgram(waiting, output[0]);
  EXPECT_EQ(waited.status, 0) << waited.screen;
  EXPECT_TRUE(testing::Says(waited.screen,
                            "for another night or a VESTRA run working on the "
                            "listings in " +
                                (scratch.path() / "c/pcb/gen").string() + "."))
      << waited.screen;
  EXPECT_TRUE(testing::Exists("other/vestra.nightly/archive"));
}

/// Every name below the working folder with its size: the files are not opened, so that
/// a file the test holds a lease on is not read.
std::map<std::string, uintmax_t> NamesAndSizes() {
  std::map<std::string, uintmax_t> names;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    names[entry.path().generic_string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return names;
}

TEST(ListingLocks, ANightHoldsTheListingsFoldersWhileItPosts) {
  testing::ScratchDir scratch;
  testing::MakeSmallBoard();
  fs::create_directory("other");
  const std::string board = "VESTRA_DRIVE_C=" + (scratch.path() / "c").string();
  testing::HeldLease listing("c/pcb/gen/dir1", F_WRLCK);
  ASSERT_TRUE(listing.held());
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  pid_t night = testing::StartProgram(VESTRA_NIGHTLY_BINARY, ".", testing::kSmallBoardArgs,
                                      {"VESTRA_DRIVE_C=c"}, output[1]);
  close(output[1]);
  // Held where its chunk's run opens the listing, the night is in the middle of its work.
  const bool held = listing.WaitForOpen([night] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(night), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == night;
  });
  const auto written = NamesAndSizes();
  testing::ProgramOutcome by_hand = testing::RunProgram(
      VESTRA_BINARY, "other", testing::kSmallBoardArgs, {board}, {.timeout_seconds = 20});
  const auto after = NamesAndSizes();
  listing.LetGo();
  testing::ProgramOutcome ended = testing::FinishProgram(night, output[0]);
  ASSERT_TRUE(held) << ended.screen;

  EXPECT_EQ(by_hand.status, code::kPermissionDenied);
  EXPECT_TRUE(testing::EndsLockedOut(by_hand)) << by_hand.screen;
  EXPECT_EQ(after, written);
  EXPECT_EQ(ended.status, 0) << ended.screen;
  // The night took the log; the board starts a new one, which a run by hand now posts.
  testing::MakeSmallBoard();
  EXPECT_EQ(testing::RunProgram(VESTRA_BINARY, "other", testing::kSmallBoardArgs, {board}).status,
            0);
}

}  // namespace
}  // namespace vestra
