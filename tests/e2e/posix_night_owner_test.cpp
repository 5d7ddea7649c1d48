// A night run by root over a board that another user owns would leave its own files,
// the run log and the copies root's, and every later night of the board's user would
// fail on them: it changes nothing and says whom to run it as.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nightly/night/night_report.h"
#include "support/program_run.h"
#include "support/small_board.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::kSmallBoardArgs;

/// Gives every name below the working folder, and the folder itself, to nobody.
void GiveToNobody() {
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    ASSERT_EQ(lchown(entry.path().c_str(), testing::kNobody, testing::kNobody), 0);
  }
  ASSERT_EQ(chown(".", testing::kNobody, testing::kNobody), 0);
  chmod(".", 0755);
}

TEST(NightOwner, RootInAnotherUsersWorkingFolderChangesNothingAndSaysWhomToRunAs) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  testing::ScratchDir scratch;
  testing::MakeSmallBoard();
  GiveToNobody();
  const passwd* nobody = getpwuid(testing::kNobody);
  const std::string owner = nobody != nullptr ? nobody->pw_name : std::to_string(testing::kNobody);
  const testing::FileTree before = testing::FilesBelow();

  testing::ProgramOutcome night =
      testing::RunProgram(VESTRA_NIGHTLY_BINARY, ".", kSmallBoardArgs, {"VESTRA_DRIVE_C=c"});
  EXPECT_EQ(night.status, 77);
  EXPECT_EQ(night.screen.substr(night.screen.find('\n') + 1),
            FitToWidth("This night runs as root in a working folder that belongs to " + owner +
                       ": what it made would be root's, and the nights run as " + owner +
                       " could not change it. Run it as " + owner +
                       " (VESTRA_USER in /etc/vestra/nightly.conf); this night changed "
                       "nothing.\nNight ended with status 77.\n"));
  EXPECT_EQ(testing::FilesBelow(), before);
  EXPECT_FALSE(testing::Exists("vestra.nightly"));

  // Run as the folder's owner, the same night does its work.
  testing::ProgramOutcome as_owner = testing::RunProgram(
      VESTRA_NIGHTLY_BINARY, ".", kSmallBoardArgs, {"VESTRA_DRIVE_C=c"}, {.unprivileged = true});
  EXPECT_EQ(as_owner.status, 0) << as_owner.screen;
  struct stat st;
  ASSERT_EQ(stat("vestra.nightly", &st), 0);
  EXPECT_EQ(st.st_uid, testing::kNobody);
}

}  // namespace
}  // namespace vestra
