// The built program on a board of real files, set up as a sysop meets it, run as the
// board's user: `--check` first, then a night on the same board. Where the check names
// a problem, the night ends with the status the check forecast and leaves every file
// outside vestra.nightly as it was; where the check ends 0, so does the night.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::CrLf;
using testing::WriteFile;

const std::vector<std::string> kArgs = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};

void MakeBoard() {
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1", "c:\\pcb\\gen\\dir2"}));
  for (const char* listing : {"c/pcb/gen/dir1", "c/pcb/gen/dir2"}) {
    WriteFile(listing, CrLf({"  Files", "F1000.ZIP     1234  07-01-89  A file"}));
  }
  WriteFile("c/pcb/download.txt", CrLf({"(D),USER,1,2,F1000.ZIP,3,4,5"}));
  WriteFile("VESTRA.LOG", CrLf({"Run date 07-07-1989, Run time 20:00:00"}));
  WriteFile("VESTRA.ERR", CrLf({"Not found Error occurred on 07-07-1989 at 20:00:00"}));
}

/// The board is the night's user's, nobody's, but for what a set-up gives root.
void GiveToNobody() {
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    lchown(entry.path().c_str(), testing::kNobody, testing::kNobody);
  }
  lchown(".", testing::kNobody, testing::kNobody);
}

void GiveToRoot(const char* path) {
  ASSERT_EQ(lchown(path, 0, 0), 0);
  chmod(path, 0644);
}

/// The status the check's first problem says a night ends or stops with; 0 for none.
int Forecast(const std::string& screen) {
  std::smatch found;
  std::string flowed = std::regex_replace(screen, std::regex("\\n +"), " ");
  static const std::regex problem("problem: [^\\n]*? (?:ends|stops|end|stop) with (\\d+)");
  if (!std::regex_search(flowed, found, problem)) return 0;
  return std::stoi(found[1]);
}

testing::FileTree OutsideTheNightsFolder() {
  testing::FileTree files;
  for (const auto& [name, bytes] : testing::FilesBelow()) {
    if (name.rfind("vestra.nightly", 0) != 0 && name.rfind("./vestra.nightly", 0) != 0) {
      files[name] = bytes;
    }
  }
  return files;
}

TEST(CheckThenNightProgram, TheNightEndsAsTheCheckForecastAndChangesNothingOnAProblem) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  struct SetUp {
    const char* what;
    std::function<void()> make;
    int forecast;
    /// Run as root, not as the board's user.
    bool as_root = false;
    /// The night's designed answer to the problem changes the board (a log refused whole).
    bool night_settles = false;
    /// The log's path as both runs are given it, and drive settings besides C:.
    const char* log = nullptr;
    std::vector<std::string> drives = {};
  };
  // A log on another file system than its queue: the shared memory folder, where it is one.
  struct stat scratch_fs {
  }, shared_fs{};
  const bool other_file_system = stat("/tmp", &scratch_fs) == 0 &&
                                 stat("/dev/shm", &shared_fs) == 0 &&
                                 scratch_fs.st_dev != shared_fs.st_dev;
  const std::string shared_log = "/dev/shm/vestra-check-" + std::to_string(getpid());
  const SetUp set_ups[] = {
      {"a clean board", [] {}, 0},
      {"root in the board user's working folder", [] {}, 77, true},
      {"a log that is a link",
       [] {
         fs::create_directories("c/logs");
         fs::rename("c/pcb/download.txt", "c/logs/download.txt");
         fs::create_symlink("../logs/download.txt", "c/pcb/download.txt");
         lchown("c/logs", testing::kNobody, testing::kNobody);
         lchown("c/logs/download.txt", testing::kNobody, testing::kNobody);
         lchown("c/pcb/download.txt", testing::kNobody, testing::kNobody);
       },
       0},
      {"a log with LF line ends",
       [] { WriteFile("c/pcb/download.txt", "(D),USER,1,2,F1000.ZIP,3,4,5\n"); }, 82, false, true},
      {"VESTRA.LOG left root's by a run by hand", [] { GiveToRoot("VESTRA.LOG"); }, 75},
      {"VESTRA.LOG and VESTRA.ERR root's",
       [] {
         GiveToRoot("VESTRA.LOG");
         GiveToRoot("VESTRA.ERR");
       },
       75},
      {"outfile.dat root's",
       [] {
         WriteFile("outfile.dat", "old");
         GiveToRoot("outfile.dat");
       },
       75},
      {"a listing folder the night may not write", [] { chmod("c/pcb/gen", 0555); }, 75},
      {"$vestra a file", [] { WriteFile("c/pcb/gen/$vestra", "x"); }, 76},
      {"a folder in $vestra by the name of a listing's copy",
       [] {
         fs::create_directories("c/pcb/gen/$vestra/dir2");
         GiveToNobody();
       },
       75},
      {"VESTRA.ERR a folder",
       [] {
         fs::remove("VESTRA.ERR");
         fs::create_directory("VESTRA.ERR");
         GiveToNobody();
       },
       75},
      {"a config line naming a folder",
       [] {
         fs::remove("c/pcb/gen/dir2");
         fs::create_directory("c/pcb/gen/dir2");
       },
       75},
      {"a missing listing", [] { fs::remove("c/pcb/gen/dir2"); }, 53},
      {"a listing with LF line ends",
       [] { WriteFile("c/pcb/gen/dir2", "  Files\nF1000.ZIP     1234  07-01-89  A file\n"); }, 85},
      {"a listing whose last line has no line end",
       [] { WriteFile("c/pcb/gen/dir2", "  Files\r\nF1000.ZIP     1234  07-01-89  A file"); }, 0},
      {"an empty line in the middle of the config",
       [] {
         WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1", "", "c:\\pcb\\gen\\dir2"}));
       },
       84},
      {"an unfinished last record",
       [] {
         WriteFile("c/pcb/download.txt",
                   CrLf({"(D),USER,1,2,F1000.ZIP,3,4,5"}) + "(D),USER,1,2,F1000.ZIP");
       },
       0},
      {"the log on another file system",
       [&] {
         fs::create_directories(shared_log);
         fs::rename("c/pcb/download.txt", "download.txt");
         fs::copy_file("download.txt", shared_log + "/download.txt");
         fs::remove("download.txt");
         lchown(shared_log.c_str(), testing::kNobody, testing::kNobody);
         lchown((shared_log + "/download.txt").c_str(), testing::kNobody, testing::kNobody);
       },
       75,
       false,
       false,
       "d:\\download.txt",
       {"VESTRA_DRIVE_D=" + shared_log}},
      {"the log's folder root's and closed",
       [] {
         fs::create_directories("c/logs");
         fs::rename("c/pcb/download.txt", "c/logs/download.txt");
         chmod("c/logs", 0700);
         lchown("c/logs", 0, 0);
       },
       -1},
  };
  for (const SetUp& set_up : set_ups) {
    SCOPED_TRACE(set_up.what);
    if (set_up.log != nullptr && std::string(set_up.log).starts_with("d:") && !other_file_system) {
      continue;
    }
    testing::ScratchDir scratch;
    MakeBoard();
    GiveToNobody();
    set_up.make();
    std::vector<std::string> args = kArgs;
    if (set_up.forecast == -1) args[1] = "c:\\logs\\download.txt";
    if (set_up.log != nullptr) args[1] = set_up.log;
    std::vector<std::string> environment = {"VESTRA_DRIVE_C=c"};
    environment.insert(environment.end(), set_up.drives.begin(), set_up.drives.end());
    std::vector<std::string> check = {"--check"};
    check.insert(check.end(), args.begin(), args.end());
    const testing::ProgramOutcome checked = testing::RunProgram(
        VESTRA_NIGHTLY_BINARY, ".", check, environment, {RLIM_INFINITY, !set_up.as_root});
    const testing::FileTree before = OutsideTheNightsFolder();
    const testing::ProgramOutcome night = testing::RunProgram(
        VESTRA_NIGHTLY_BINARY, ".", args, environment, {RLIM_INFINITY, !set_up.as_root});
    chmod("c/pcb/gen", 0755);
    if (checked.status == 0) {
      EXPECT_EQ(set_up.forecast, 0) << checked.screen;
      EXPECT_EQ(night.status, 0) << checked.screen << night.screen;
      continue;
    }
    EXPECT_EQ(checked.status, 1) << checked.screen;
    if (set_up.forecast > 0) {
      EXPECT_EQ(Forecast(checked.screen), set_up.forecast);
    }
    EXPECT_EQ(night.status, Forecast(checked.screen)) << checked.screen << night.screen;
    if (set_up.night_settles) continue;
    EXPECT_EQ(OutsideTheNightsFolder(), before) << night.screen;
  }
  std::error_code ignored;
  fs::remove_all(shared_log, ignored);
}

}  // namespace
}  // namespace vestra
