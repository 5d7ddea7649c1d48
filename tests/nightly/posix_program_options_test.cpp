// The built vestra-nightly's options on a board of real files: --check's report and
// status, byte for byte, with every file and folder of the board as it was (bytes, mode,
// owner and time stamps); --help and --version; the run logs moved aside past the size
// VESTRA_NIGHTLY_ROTATE_KB sets.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "nightly/night_report.h"
#include "support/flowed_text.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::CrLf;
using testing::WriteFile;

/// Every name below the folder with its kind, bytes, mode, owner and time stamps.
std::map<std::string, std::string> TreeBelow(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    lstat(it->path().c_str(), &st);
    std::string entry =
        std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
        std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    if (S_ISREG(st.st_mode)) entry += " " + testing::ReadFile(it->path());
    tree[it->path().lexically_relative(root).generic_string()] = entry;
  }
  return tree;
}

testing::ProgramOutcome Nightly(const std::vector<std::string>& args) {
  return testing::RunProgram(VESTRA_NIGHTLY_BINARY, "main", args, {"VESTRA_DRIVE_C=.."});
}

TEST(CheckProgram, ReportsAndChangesNothing) {
  testing::ScratchDir scratch;
  WriteFile("pcb.cfg", CrLf({"c:\\gen\\dir1"}));
  WriteFile("gen/dir1", CrLf({"  Files", "GAME.ZIP      1234  07-01-89  A game",
                              "GAME.ARC      1234  07-01-89  The same game"}));
  WriteFile("main/download.txt", CrLf({"(D),ANN,1,2,GAME.ZIP,3,4,5"}));
  WriteFile("main/vestra.nightly/queue/20261201-043000-01-download.txt",
            "(D),ANN,1,2,GAME.ZIP,3,4,5\n");
  WriteFile("main/vestra.nightly/archive/20261130-043000-01-download.txt",
            CrLf({"(D),BOB,1,2,GAME.ZIP,3,4,5"}));
  const std::map<std::string, std::string> before = TreeBelow(".");

  testing::ProgramOutcome outcome = Nightly({"--check", "c:\\pcb.cfg", "download.txt"});
  EXPECT_EQ(outcome.status, 1);
  const std::string here = fs::current_path().string();
  EXPECT_EQ(
      outcome.screen,
      FitToWidth(
          "vestra-nightly --check: what a night in this folder would find now\n"
          "Drive C: is .. (VESTRA_DRIVE_C).\n"
          "Config file C:\\PCB.CFG: ../pcb.cfg.\n"
          "Queued: 20261201-043000-01-download.txt, not posted yet.\n"
          "problem: vestra.nightly/queue/20261201-043000-01-download.txt: its lines end with a "
          "LF alone, not with CR LF as the board writes them (a transfer in text mode leaves "
          "a file so): a night posts none of it, refuses it whole to vestra.nightly/refused "
          "and ends with 82; convert its line ends to CR LF.\n"
          "Transaction log DOWNLOAD.TXT: download.txt.\n"
          "  DOWNLOAD.TXT: 1 record to post, in 1 chunk.\n"
          "Listing 1: c:\\gen\\dir1.\n"
          "  ../gen/dir1: 3 lines, read in 1 pass.\n"
          "warning: c:\\gen\\dir1: lines 2 (GAME.ZIP) and 3 (GAME.ARC) share the name GAME "
          "before the dot, by which a file is looked up: the counts of both go to line 3; "
          "give them names that differ before the dot.\n"
          "A night now would:\n"
          "  take DOWNLOAD.TXT into the queue;\n"
          "  post 1 log, 1 record in 1 chunk;\n"
          "  replace 1 listing: c:\\gen\\dir1.\n"
          "Check ended with status 1: 1 problem, 1 warning.\n"));
  EXPECT_EQ(TreeBelow("."), before);
  // No lock is left: the folder can be locked at once.
  int folder = open("main", O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(flock(folder, LOCK_EX | LOCK_NB), 0);
  close(folder);
}

// A log kept through a relative link, held open by another program (this one): the check
// names the file the link names and the wait for the writer, and touches neither.
TEST(CheckProgram, ALinkedLogHeldOpenIsFollowedAndWaitedFor) {
  testing::ScratchDir scratch;
  WriteFile("pcb.cfg", CrLf({"c:\\gen\\dir1"}));
  WriteFile("gen/dir1", CrLf({"GAME.ZIP      1234  07-01-89  A game"}));
  WriteFile("logs/download.txt", CrLf({"(D),ANN,1,2,GAME.ZIP,3,4,5"}));
  fs::create_directory("main");
  fs::create_symlink("../logs/download.txt", "main/download.txt");
  const std::map<std::string, std::string> before = TreeBelow(".");
  const int writer = open("logs/download.txt", O_WRONLY | O_APPEND);
  ASSERT_NE(writer, -1);
  testing::ProgramOutcome outcome = Nightly({"--check", "c:\\pcb.cfg", "download.txt"});
  close(writer);
  EXPECT_EQ(outcome.status, 0);
  const std::string logs = (fs::current_path() / "logs").string();
  EXPECT_EQ(
      outcome.screen,
      FitToWidth("vestra-nightly --check: what a night in this folder would find now\n"
                 "Drive C: is .. (VESTRA_DRIVE_C).\n"
                 "Config file C:\\PCB.CFG: ../pcb.cfg.\n"
                 "Transaction log DOWNLOAD.TXT: download.txt, a link to " +
                 logs +
                 "/download.txt: a night takes that file and leaves the link in place.\n"
                 "  DOWNLOAD.TXT: 1 record to post, in 1 chunk.\n"
                 "warning: DOWNLOAD.TXT: another program has it open now (the board may hold its "
                 "log open): a night waits up to 30 seconds for it to let go, posts only the "
                 "records ended by then, and ends with 80 while it stays open.\n"
                 "Listing 1: c:\\gen\\dir1.\n"
                 "  ../gen/dir1: 1 line, read in 1 pass.\n"
                 "A night now would:\n"
                 "  take DOWNLOAD.TXT into the queue;\n"
                 "  post 1 log, 1 record in 1 chunk;\n"
                 "  replace 1 listing: c:\\gen\\dir1.\n"
                 "Check ended with status 0: 0 problems, 1 warning.\n"));
  EXPECT_EQ(TreeBelow("."), before);
}

// A file the night must read that its user may not read is a problem of the set-up; the
// look goes on.
TEST(CheckProgram, AListingTheUserMayNotReadIsAProblem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the check as another user";
  testing::ScratchDir scratch;
  WriteFile("pcb.cfg", CrLf({"c:\\gen\\dir1", "c:\\gen\\dir2"}));
  WriteFile("gen/dir1", CrLf({"GAME.ZIP      1234  07-01-89  A game"}));
  WriteFile("gen/dir2", CrLf({"GAME.ZIP      1234  07-01-89  A game"}));
  fs::create_directory("main");
  fs::permissions("gen/dir1", fs::perms::none);
  testing::ProgramOutcome outcome =
      testing::RunProgram(VESTRA_NIGHTLY_BINARY, "main", {"--check", "c:\\pcb.cfg", "download.txt"},
                          {"VESTRA_DRIVE_C=.."}, {RLIM_INFINITY, true});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(testing::Says(outcome.screen,
                            "\nproblem: the listing c:\\gen\\dir1: cannot open ../gen/dir1: "
                            "access denied: a night ends with 75.\n"))
      << outcome.screen;
  EXPECT_NE(outcome.screen.find("  ../gen/dir2: 1 line, read in 1 pass.\n"), std::string::npos);
  // The folder both listings stand in is named once.
  const std::string folder = "problem: the listing's folder ../gen refuses new files";
  EXPECT_EQ(outcome.screen.find(folder), outcome.screen.rfind(folder));
}

TEST(CheckProgram, HelpAndVersionGoToStandardOutputAndEndWithZero) {
  testing::ScratchDir scratch;
  fs::create_directory("main");
  testing::ProgramOutcome help = Nightly({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.screen.rfind("usage: vestra-nightly CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n"
                              "       vestra-nightly --check CONFIG-FILE TRANSACTION-LOG",
                              0),
            0u)
      << help.screen;
  testing::ProgramOutcome version = Nightly({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.screen, "vestra-nightly 0.91\n");
  EXPECT_TRUE(fs::is_empty("main"));
}

TEST(NightOptions, RunLogsPastTheSettingMoveAsideAtTheEndOfAGoodNight) {
  testing::ScratchDir scratch;
  WriteFile("pcb.cfg", CrLf({"c:\\gen\\dir1"}));
  WriteFile("gen/dir1", CrLf({"GAME.ZIP      1234  07-01-89  A game"}));
  WriteFile("main/download.txt", CrLf({"(D),ANN,1,2,GAME.ZIP,3,4,5"}));
  const std::string old_log(3000, 'L');
  WriteFile("main/VESTRA.LOG", old_log);
  WriteFile("main/VESTRA.ERR", "small");
  struct Setting {
    const char* value;
    bool moved;
  };
  // Not a whole number from 1: the 1024 KB of the default, which 3000 bytes do not pass.
  for (const Setting& setting : {Setting{"x", false}, Setting{"0", false}, Setting{"2", true}}) {
    testing::ProgramOutcome night = testing::RunProgram(
        VESTRA_NIGHTLY_BINARY, "main", {"c:\\pcb.cfg", "download.txt"},
        {"VESTRA_DRIVE_C=..", std::string("VESTRA_NIGHTLY_ROTATE_KB=") + setting.value});
    ASSERT_EQ(night.status, 0) << night.screen;
    EXPECT_EQ(fs::exists("main/vestra.nightly/logs"), setting.moved) << setting.value;
  }
  std::vector<fs::path> moved;
  for (const auto& entry : fs::directory_iterator("main/vestra.nightly/logs")) {
    moved.push_back(entry.path());
  }
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(testing::ReadFile(moved[0]).substr(0, old_log.size()), old_log);
  EXPECT_FALSE(fs::exists("main/VESTRA.LOG"));
  EXPECT_EQ(testing::ReadFile("main/VESTRA.ERR"), "small");
}

}  // namespace
}  // namespace vestra
