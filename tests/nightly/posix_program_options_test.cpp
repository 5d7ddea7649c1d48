// The built vestra-nightly's options on a board of real files: --check's report and
// status, byte for byte, with every file and folder of the board as it was (bytes, mode,
// owner and time stamps); --help and --version; the run logs moved aside past the size
// VESTRA_NIGHTLY_ROTATE_KB sets; --preview and --restore --dry-run, which change nothing
// and leave no lock behind, the night after the preview writing what it showed; a
// restore after a hand edit, which keeps the edited listing whole and names it alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "nightly/night/night_report.h"
#include "support/flowed_text.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::CrLf;
using testing::ReadFile;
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

/// The host's folder for temporary files that the program is given: outside the board,
/// gone when the tests end.
const fs::path& TemporaryFolder() {
  struct Made {
    Made() : path(fs::temp_directory_path() / ("vestra-tmp-" + std::to_string(getpid()))) {
      fs::create_directories(path);
    }
    ~Made() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    fs::path path;
  };
  static const Made folder;
  return folder.path;
}

testing::ProgramOutcome Nightly(const std::vector<std::string>& args) {
  return testing::RunProgram(VESTRA_NIGHTLY_BINARY, "main", args,
                             {"VESTRA_DRIVE_C=..", "TMPDIR=" + TemporaryFolder().string()});
}

TEST(CheckProgram, ReportsAndChangesNothing) {
  testing::ScratchDir scratch;
  WriteFile("pcb.cfg", CrLf({"c:\\gen\\dir1"}));
  WriteFile("gen/dir1", CrLf({"  Files", "GAME.ZIP      1234  07-01-89  A game",
                              "GAME.ARC      1234  07-01-89  The same game"}));
  WriteFile("main/download.txt",
            CrLf({"(D),ANN,1,2,GAME.ZIP,3,4,5", "(D),ANN,1,2,GAME.EXE,3,4,5"}));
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
          "  DOWNLOAD.TXT: 2 records to post, in 1 chunk.\n"
          "Listing 1: c:\\gen\\dir1.\n"
          "  ../gen/dir1: 3 lines, read in 1 pass.\n"
          "warning: c:\\gen\\dir1: lines 2 (GAME.ZIP) and 3 (GAME.ARC) share the name GAME "
          "before the dot: each gets the counts of its own name, but GAME.EXE, which no "
          "listing the night posts holds by its own name, is looked up by GAME alone: its "
          "counts go to line 3 (GAME.ARC); list it by its own name.\n"
          "A night now would:\n"
          "  take DOWNLOAD.TXT into the queue;\n"
          "  post 1 log, 2 records in 1 chunk;\n"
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
  EXPECT_EQ(outcome.status, 1);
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
                 "problem: DOWNLOAD.TXT: another program has it open now (the board may hold its "
                 "log open): a night waits up to 30 seconds for it to let go, posts only the "
                 "records ended by then, keeps the log queued and ends with 80 while it stays "
                 "open; end the program that holds it before the night.\n"
                 "Listing 1: c:\\gen\\dir1.\n"
                 "  ../gen/dir1: 1 line, read in 1 pass.\n"
                 "A night now would:\n"
                 "  take DOWNLOAD.TXT into the queue;\n"
                 "  post 1 log, 1 record in 1 chunk;\n"
                 "  replace 1 listing: c:\\gen\\dir1.\n"
                 "Check ended with status 1: 1 problem, 0 warnings.\n"));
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
  EXPECT_EQ(version.screen, "vestra-nightly 0.92\n");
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

void ExpectNoLockLeft() {
  int folder = open("main", O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(flock(folder, LOCK_EX | LOCK_NB), 0);
  close(folder);
}

const std::string kEntries =
    CrLf({"  Files", "GAME.ZIP      1234  07-01-89  A game",
          "                               | U/L - ANN", "TOOL.ZIP      2000  07-02-89  A tool"});

void PutBoard() {
  WriteFile("pcb.cfg", CrLf({"c:\\gen\\dir1", "c:\\gen\\dir2"}));
  WriteFile("gen/dir1", kEntries);
  WriteFile("gen/dir2", CrLf({"  Others", "DOC.TXT       100  07-03-89  A text"}));
  fs::create_directories("main");
}

TEST(PreviewProgram, ShowsTheNotesTheNightThenWritesAndChangesNothing) {
  testing::ScratchDir scratch;
  PutBoard();
  WriteFile("main/download.txt", CrLf({"(D),BEN,07-05-89,09:12,GAME.ZIP,1,2,OK",
                                       "(U),CAL,07-05-89,09:13,TOOL.ZIP,1,2,OK",
                                       "(D),DAN,07-05-89,09:14,NONE.ZIP,1,2,OK"}));
  const std::map<std::string, std::string> before = TreeBelow(".");
  testing::ProgramOutcome outcome = Nightly({"--preview", "c:\\pcb.cfg", "download.txt"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.screen.substr(outcome.screen.find('\n') + 1),
            FitToWidth("The listing c:\\gen\\dir1: 2 entries whose notes change:\n"
                       "  GAME.ZIP      1234  07-01-89  A game\n"
                       "    - | U/L - ANN\n"
                       "    + | U/L - ANN, D/L  1\n"
                       "  TOOL.ZIP      2000  07-02-89  A tool\n"
                       "    + | U/L - CAL\n"
                       "The listing c:\\gen\\dir2: no change.\n"
                       "Files no listing holds, which VESTRA.ERR would name, with their "
                       "downloads:\n"
                       "  NONE (1 download).\n"
                       "Tonight would post 3 records in 1 chunk and change 2 entries in 1 of 2 "
                       "listings; VESTRA.ERR would get 0 conflicts and 1 file not found.\n"
                       "Nothing on the board was changed: the night ran over copies in the "
                       "host's folder for temporary files, now removed. Preview ended with "
                       "status 0.\n"));
  EXPECT_EQ(TreeBelow("."), before);
  EXPECT_TRUE(fs::is_empty(TemporaryFolder()));
  ExpectNoLockLeft();

  testing::ProgramOutcome night = Nightly({"c:\\pcb.cfg", "download.txt"});
  ASSERT_EQ(night.status, 0) << night.screen;
  EXPECT_EQ(ReadFile("gen/dir1"), CrLf({"  Files", "GAME.ZIP      1234  07-01-89  A game",
                                        "                               | U/L - ANN, D/L  1",
                                        "TOOL.ZIP      2000  07-02-89  A tool",
                                        "                               | U/L - CAL"}));
  EXPECT_EQ(ReadFile("gen/dir2"), CrLf({"  Others", "DOC.TXT       100  07-03-89  A text"}));
}

// Nights 1 and 2, a hand edit of one listing and none of the other: the dry run changes
// nothing and says what the restore then does; the restore puts back the listings as
// after night 1, keeps the edited bytes whole and names that listing alone.
TEST(RestoreProgram, KeepsTheEditedListingAndTheDryRunChangesNothing) {
  testing::ScratchDir scratch;
  PutBoard();
  WriteFile("main/download.txt", CrLf({"(D),BEN,07-05-89,09:12,GAME.ZIP,1,2,OK"}));
  ASSERT_EQ(Nightly({"c:\\pcb.cfg", "download.txt"}).status, 0);
  const std::string dir1_after_first = ReadFile("gen/dir1");
  const std::string dir2_after_first = ReadFile("gen/dir2");
  WriteFile("main/download.txt", CrLf({"(D),CAL,07-05-89,09:12,GAME.ZIP,1,2,OK",
                                       "(D),DAN,07-05-89,09:13,DOC.TXT,1,2,OK"}));
  ASSERT_EQ(Nightly({"c:\\pcb.cfg", "download.txt"}).status, 0);
  const std::string edited = ReadFile("gen/dir1") + CrLf({"NEW.ZIP       300  01-04-27  By hand"});
  WriteFile("gen/dir1", edited);

  const std::map<std::string, std::string> before = TreeBelow(".");
  testing::ProgramOutcome dry = Nightly({"--restore", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.screen;
  EXPECT_EQ(TreeBelow("."), before);
  ExpectNoLockLeft();
  const std::string named = "  the listing c:\\gen\\dir1, would be kept as ";
  EXPECT_NE(dry.screen.find(named), std::string::npos) << dry.screen;
  EXPECT_NE(dry.screen.find("\n    NEW.ZIP       300  01-04-27  By hand\n"), std::string::npos)
      << dry.screen;
  EXPECT_EQ(dry.screen.find("c:\\gen\\dir2, would"), std::string::npos) << dry.screen;

  testing::ProgramOutcome restore = Nightly({"--restore"});
  ASSERT_EQ(restore.status, 0) << restore.screen;
  EXPECT_EQ(ReadFile("gen/dir1"), dir1_after_first);
  EXPECT_EQ(ReadFile("gen/dir2"), dir2_after_first);
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator("main/vestra.nightly/edited")) {
    kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(kept[0] / "01-dir1"), edited);
  EXPECT_FALSE(fs::exists(kept[0] / "02-dir2"));
  const std::string shown = FitToWidth(
      "  the listing c:\\gen\\dir1, kept as vestra.nightly/edited/" + kept[0].filename().string() +
      "/01-dir1; the lines it holds that the night did not put there:\n"
      "    NEW.ZIP       300  01-04-27  By hand\n"
      "Restore ended with status 0.\n");
  EXPECT_NE(restore.screen.find(shown), std::string::npos) << restore.screen;
  EXPECT_EQ(restore.screen.find("c:\\gen\\dir2, kept"), std::string::npos);
  EXPECT_FALSE(fs::exists("main/vestra.nightly/restore.log"));
  EXPECT_FALSE(fs::exists("main/vestra.nightly/restore.err"));
}

}  // namespace
}  // namespace vestra
