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

#include "nightly/commit/journal.h"
#include "nightly/logs/chunks.h"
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

/// The screen with its lines joined where the report wrapped them.
std::string Flowed(const std::string& screen) {
  return std::regex_replace(screen, std::regex("\\n +"), " ");
}

/// The first number the pattern's group takes in the flowed screen; -1 when it is not there.
long Number(const std::string& screen, const std::string& pattern) {
  std::smatch found;
  const std::string flowed = Flowed(screen);
  if (!std::regex_search(flowed, found, std::regex(pattern))) return -1;
  return std::stol(found[1]);
}

/// The check's plan says the night changes nothing.
bool PlanChangesNothing(const std::string& screen) {
  const std::string flowed = Flowed(screen);
  return flowed.find("before it changes anything.") != std::string::npos ||
         flowed.find("before it takes or posts anything.") != std::string::npos;
}

const std::string kQueued = "vestra.nightly/queue/20261201-043000-01-download.txt";
const std::string kMark = "vestra.nightly/progress/20261201-043000-01-download.txt";

/// The board's log: a few downloads of the files the listings hold and of some they do
/// not, as a board's day leaves it.
std::string DaysLog(int records, int seed) {
  std::vector<std::string> lines;
  for (int r = 0; r < records; ++r) {
    const int pick = (r * 7 + seed * 13) % 29;
    lines.push_back(std::string(pick % 5 == 0 ? "(U)" : "(D)") + ",USER " +
                    std::to_string(pick % 4) + ",07-05-89,09:1" + std::to_string(pick % 10) +
                    (pick % 3 == 0 ? ",F1000.ZIP" : ",G" + std::to_string(pick) + ".ZIP") +
                    ",12345,1180,OK");
  }
  return CrLf(lines);
}

/// A log an earlier night queued, and the mark it left, as the night's user's.
void Queue(const std::string& log, const std::string& mark = "") {
  fs::create_directories("vestra.nightly/queue");
  WriteFile(kQueued, log);
  if (!mark.empty()) {
    fs::create_directories("vestra.nightly/progress");
    WriteFile(kMark, mark);
  }
  GiveToNobody();
}

/// The mark a night leaves once it has posted the first chunk of log.
std::string MarkAfterFirstChunk(const std::string& log) {
  const Chunk first = ChunkAt(log, 0);
  return EncodeProgress(Progress{first.end, 1, first.records,
                                 SumOf(kSumOfNothing, std::string_view(log).substr(0, first.end))});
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

TEST(CheckThenNightProgram, TheNightEndsWithThePlansStatusAndDoesWhatItSays) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  struct SetUp {
    const char* what;
    std::function<void()> make;
    int forecast;
    /// Run as root, not as the board's user.
    bool as_root = false;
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
       [] { WriteFile("c/pcb/download.txt", "(D),USER,1,2,F1000.ZIP,3,4,5\n"); }, 82},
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
       "d:\\download.txt",
       {"VESTRA_DRIVE_D=" + shared_log}},
      {"the board's log cut in the middle of a record",
       [] { WriteFile("c/pcb/download.txt", DaysLog(3, 1) + CrLf({"(D),USER,1,2"})); }, 62},
      // Every state a queued log can be in (one another program holds open is the
      // in-process table's: a night waits half a minute for it).
      {"a queued log's mark of the earlier form, past the log's end",
       [] {
         Queue(DaysLog(20, 2), "vestra-nightly progress 1\nat 99999\nchunks 1\nrecords 500\nend\n");
       },
       83},
      {"a queued log changed in the bytes posted from it",
       [] {
         const std::string log = DaysLog(700, 3);
         std::string changed = log;
         changed.replace(changed.find("USER"), 4, "ANNA");
         Queue(changed, MarkAfterFirstChunk(log));
       },
       83},
      {"a queued log mended after the bytes posted from it",
       [] {
         const std::string log = DaysLog(700, 3);
         Queue(log.substr(0, ChunkAt(log, 0).end) + DaysLog(150, 9), MarkAfterFirstChunk(log));
       },
       0},
      {"a queued log grown since the night that posted from it",
       [] {
         const std::string log = DaysLog(700, 3);
         Queue(log + DaysLog(5, 4), MarkAfterFirstChunk(log));
       },
       0},
      {"a queued log with LF line ends",
       [] {
         std::string log = DaysLog(5, 2);
         std::erase(log, '\r');
         Queue(log);
       },
       82},
      {"a queued log that is a log posted before",
       [] {
         fs::create_directories("vestra.nightly/archive");
         WriteFile("vestra.nightly/archive/20261130-043000-01-download.txt", DaysLog(5, 2));
         Queue(DaysLog(5, 2));
       },
       0},
      {"a queued log cut in the middle of a record",
       [] { Queue(DaysLog(3, 2) + CrLf({"(D),USER,1,2"})); }, 62},
      {"a queued log whose two records are glued on one line",
       [] {
         std::string log = DaysLog(4, 2);
         log.erase(log.find("\r\n"), 2);
         Queue(log);
       },
       62},
      {"a queued log whose last record was never ended",
       [] { Queue(DaysLog(3, 2) + "(D),USER,1,2,F1000.ZIP"); }, 81},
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
    // The plan's status is the night's; where the plan says it changes nothing, it does
    // not; where it ends clean, it posts and replaces what the plan said.
    const int plan = Forecast(checked.screen);
    if (set_up.forecast >= 0) {
      EXPECT_EQ(plan, set_up.forecast) << checked.screen;
    }
    EXPECT_EQ(checked.status, plan == 0 ? checked.status : 1) << checked.screen;
    EXPECT_EQ(night.status, plan) << checked.screen << night.screen;
    if (PlanChangesNothing(checked.screen)) {
      EXPECT_EQ(OutsideTheNightsFolder(), before) << night.screen;
    }
    if (night.status == 0) {
      EXPECT_EQ(Number(night.screen, "records posted: (\\d+)"),
                Number(checked.screen, "post \\d+ logs?, (\\d+) records?"))
          << checked.screen << night.screen;
      EXPECT_EQ(Number(night.screen, "Listings replaced: (\\d+)"),
                Number(checked.screen, "replace (\\d+) listings?"))
          << checked.screen << night.screen;
    }
  }
  std::error_code ignored;
  fs::remove_all(shared_log, ignored);
}

}  // namespace
}  // namespace vestra
