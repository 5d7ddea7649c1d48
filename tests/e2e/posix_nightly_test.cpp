// The built vestra-nightly on real files: a night over a log of more than 500 records
// leaves each listing as VESTRA run by hand on each part would, and real faults (a full
// disk during the install, a listing folder made read-only, a $vestra that is a file)
// leave every listing whole, the log queued and a clear message, with a non-zero exit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

const std::vector<std::string> kArgs = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};

std::string Listing(int entries) {
  std::vector<std::string> lines = {"  Files for everyone"};
  for (int i = 0; i < entries; ++i) {
    lines.push_back("F" + std::to_string(1000 + i) + ".ZIP     1234  07-01-89  A file");
    lines.push_back(std::string(31, ' ') + "| of skill");
  }
  return CrLf(lines);
}

/// records downloads of the listing's first twenty files, one record a line.
std::string Log(int records) {
  std::vector<std::string> lines;
  for (int r = 0; r < records; ++r) {
    lines.push_back("(D),USER,1,2,F" + std::to_string(1000 + r % 20) + ".ZIP,3,4,5");
  }
  return CrLf(lines);
}

void MakeBoard(int entries, int records) {
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  WriteFile("c/pcb/gen/dir1", Listing(entries));
  WriteFile("c/pcb/download.txt", Log(records));
}

testing::ProgramOutcome Night(const std::vector<std::string>& args = kArgs,
                              bool unprivileged = false) {
  return testing::RunProgram(VESTRA_NIGHTLY_BINARY, ".", args, {"VESTRA_DRIVE_C=c"},
                             {RLIM_INFINITY, unprivileged});
}

/// The report with the night's date and the names made from it put as 0.
std::string WithoutTimes(const std::string& report) {
  std::string out = std::regex_replace(
      report, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), "YYYY-MM-DD HH:MM:SS");
  return std::regex_replace(out, std::regex("\\d{8}-\\d{6}"), "YYYYMMDD-HHMMSS");
}

TEST(NightProgram, ANightEqualsVestraByHandOnEachPartAndSaysWhatItDid) {
  testing::ScratchDir scratch;
  MakeBoard(30, 700);
  // VESTRA by hand: the first 500 records, the copy put in place, then the other 200.
  fs::create_directories("byhand");
  fs::copy("c", "byhand/c", fs::copy_options::recursive);
  std::string log = Log(700);
  size_t cut = 0;
  for (int line = 0; line < 500; ++line) cut = log.find("\r\n", cut) + 2;
  for (const std::string& part : {log.substr(0, cut), log.substr(cut)}) {
    WriteFile("byhand/c/pcb/download.txt", part);
    ASSERT_EQ(testing::RunProgram(VESTRA_BINARY, "byhand", kArgs, {"VESTRA_DRIVE_C=c"}).status, 0);
    fs::copy_file("byhand/c/pcb/gen/$vestra/dir1", "byhand/c/pcb/gen/dir1",
                  fs::copy_options::overwrite_existing);
  }

  chmod("c/pcb/gen/dir1", 0640);
  // Root can give the listing to another owner, whom its replacement must keep.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("c/pcb/gen/dir1", testing::kNobody, testing::kNobody), 0);
  }
  testing::ProgramOutcome outcome = Night();
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), ReadFile("byhand/c/pcb/gen/dir1"));
  struct stat st;
  ASSERT_EQ(stat("c/pcb/gen/dir1", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, testing::kNobody);
    EXPECT_EQ(st.st_gid, testing::kNobody);
  }
  EXPECT_FALSE(testing::Exists("c/pcb/download.txt"));
  EXPECT_EQ(ReadFile("vestra.nightly/archive/" +
                     fs::directory_iterator("vestra.nightly/archive")->path().filename().string()),
            log);
  EXPECT_EQ(
      WithoutTimes(outcome.screen),
      FitToWidth(
          "vestra-nightly: night of YYYY-MM-DD HH:MM:SS\n"
          "Took C:\\PCB\\DOWNLOAD.TXT into the queue as YYYYMMDD-HHMMSS-01-download.txt.\n"
          "YYYYMMDD-HHMMSS-01-download.txt: chunk 1 posted, records 1 to 500.\n"
          "YYYYMMDD-HHMMSS-01-download.txt: chunk 2 posted, records 501 to 700.\n"
          "YYYYMMDD-HHMMSS-01-download.txt: posted to its end, 700 records in 2 chunks; archived "
          "in "
          "vestra.nightly/archive.\n"
          "Logs posted to their end: 1; chunks posted: 2; records posted: 700.\n"
          "Listings replaced: 1.\n"
          "Listings as they were before this night: vestra.nightly/backups/YYYYMMDD-HHMMSS-01\n"
          "Backups pruned: 0.\n"
          "Night ended with status 0.\n"));
  EXPECT_EQ(ReadFile("vestra.nightly/night.log"), outcome.screen);
}

// A listing as boards publish it: a title, column headings, squeezed and plain files
// that share a name before the dot, a description that says "U/L", and a last line
// without a line end. The check forecasts nothing astray, and a night of two chunks
// gives each entry the counts of its own name, a note under the description line.
TEST(NightProgram, FilesThatShareANameBeforeTheDotEachGetTheirOwnCountsAcrossChunks) {
  testing::ScratchDir scratch;
  const std::vector<std::string> listing = {
      "                 CP/M Assembler Sources - Area 12",
      "Filename      Size   Date     Description",
      "------------  -----  -------  ---------------------------------------",
      "MODEM815.AQM  18432  07-01-89  Modem program, squeezed",
      "                               | English) U/L by A. SYSOP, 01/03/93",
      "MODEM815.ASM  51200  07-01-89  Modem program source",
      "UPDATE.PAS     4096  07-02-89  Pascal source of the updater",
      "UPDATE.ZIP    22016  07-02-89  The updater (D/L  3 elsewhere)"};
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  std::string bytes = CrLf(listing);
  WriteFile("c/pcb/gen/dir1", bytes.substr(0, bytes.size() - 2));
  std::vector<std::string> records = {"(U),ANN,07-05-89,09:10,MODEM815.AQM,18432,1180,OK"};
  for (int r = 0; r < 700; ++r) {
    const char* file = r % 7 < 4 ? "MODEM815.ASM" : r % 7 < 6 ? "MODEM815.AQM" : "UPDATE.PAS";
    records.push_back("(D),USER " + std::to_string(r % 9) + ",07-05-89,09:12," + file +
                      ",51200,1180,OK");
  }
  WriteFile("c/pcb/download.txt", CrLf(records));

  testing::ProgramOutcome checked = Night({"--check", kArgs[0], kArgs[1]});
  EXPECT_EQ(checked.status, 0) << checked.screen;
  EXPECT_EQ(checked.screen,
            FitToWidth("vestra-nightly --check: what a night in this folder would find now\n"
                       "Drive C: is c (VESTRA_DRIVE_C).\n"
                       "Config file C:\\PCB\\VESTRA.CFG: c/pcb/vestra.cfg.\n"
                       "Transaction log C:\\PCB\\DOWNLOAD.TXT: c/pcb/download.txt.\n"
                       "  C:\\PCB\\DOWNLOAD.TXT: 701 records to post, in 2 chunks.\n"
                       "Listing 1: c:\\pcb\\gen\\dir1.\n"
                       "  c/pcb/gen/dir1: 8 lines, read in 1 pass.\n"
                       "A night now would:\n"
                       "  take C:\\PCB\\DOWNLOAD.TXT into the queue;\n"
                       "  post 1 log, 701 records in 2 chunks;\n"
                       "  replace 1 listing: c:\\pcb\\gen\\dir1.\n"
                       "Check ended with status 0: 0 problems, 0 warnings.\n"));
  testing::ProgramOutcome outcome = Night();
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"),
            CrLf({listing[0], listing[1], listing[2], listing[3], listing[4],
                  "                               | U/L - ANN, D/L  200", listing[5],
                  "                               | D/L  400", listing[6],
                  "                               | D/L  100", listing[7]}));
  // Nothing was not found, and no upload met another uploader's note.
  EXPECT_EQ(ReadFile("VESTRA.ERR"), "");
}

/// What a night that its first look stopped must leave: the listing as it was, the log
/// in its place, and no queue.
void ExpectNothingTouched(const testing::ProgramOutcome& outcome, const std::string& listing,
                          const std::string& log) {
  EXPECT_NE(outcome.status, 0) << outcome.screen;
  EXPECT_NE(outcome.status, -1);
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), listing);
  EXPECT_EQ(ReadFile("c/pcb/download.txt"), log);
  EXPECT_FALSE(testing::Exists("vestra.nightly/queue"));
  EXPECT_TRUE(testing::Says(
      outcome.screen, "This night changed nothing and ends with " + std::to_string(outcome.status)))
      << outcome.screen;
}

/// Gives the board to nobody, under whom mode bits count when the tests run as root, and
/// who, as the listings' owner, may give a replacement their owner and mode.
void OpenToEveryone() {
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    if (geteuid() == 0) lchown(entry.path().c_str(), testing::kNobody, testing::kNobody);
  }
  chmod(".", 0777);
}

TEST(NightProgram, AListingFolderMadeReadOnlyKeepsTheListingAndTheLog) {
  testing::ScratchDir scratch;
  MakeBoard(5, 3);
  fs::create_directories("c/pcb/gen/$vestra");
  // Root may write anywhere: the night runs as nobody, on a board open to it.
  OpenToEveryone();
  chmod("c/pcb/gen", 0555);
  testing::ProgramOutcome outcome = Night(kArgs, true);
  EXPECT_EQ(outcome.status, code::kAccessDenied);
  ExpectNothingTouched(outcome, Listing(5), Log(3));
  EXPECT_TRUE(testing::Says(outcome.screen,
                            "problem: the listing's folder c/pcb/gen refuses new files for the "
                            "user running: a night ends with 75; let that user write it."))
      << outcome.screen;
}

// VESTRA finds names in a folder it may not list as they are spelt, and loses nothing by
// it: the night must not take that for a failure.
TEST(NightProgram, AListingFolderThatCannotBeListedIsPostedAsUsual) {
  testing::ScratchDir scratch;
  MakeBoard(5, 3);
  OpenToEveryone();
  chmod("c/pcb/gen", 0333);
  testing::ProgramOutcome outcome = Night(kArgs, true);
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_NE(ReadFile("c/pcb/gen/dir1"), Listing(5));
  EXPECT_NE(outcome.screen.find("Listings replaced: 1."), std::string::npos) << outcome.screen;
}

TEST(NightProgram, AVestraFolderThatIsAFileKeepsTheListingAndTheLog) {
  testing::ScratchDir scratch;
  MakeBoard(5, 3);
  WriteFile("c/pcb/gen/$vestra", "not a folder");
  testing::ProgramOutcome outcome = Night();
  EXPECT_EQ(outcome.status, code::kPathNotFound) << outcome.screen;
  ExpectNothingTouched(outcome, Listing(5), Log(3));
  EXPECT_TRUE(testing::Says(outcome.screen,
                            "problem: c/pcb/gen/$vestra is a file: VESTRA makes "
                            "the copy of c:\\pcb\\gen\\dir1 in a folder of that "
                            "name, so a night ends with 76; remove it."))
      << outcome.screen;
}

// The listing's folder is a small file system of its own that has room for the listing
// and VESTRA's copy, but not for the copy staged beside the listing.
TEST(NightProgram, ADiskThatFillsDuringTheInstallKeepsTheListingAndTheLog) {
  testing::ScratchDir scratch;
  MakeBoard(1500, 30);
  std::string listing = ReadFile("c/pcb/gen/dir1");
  fs::create_directories("gen-disk");
  std::string options = "size=" + std::to_string((listing.size() * 2 + 8192) / 1024 + 8) + "k";
  if (mount("tmpfs", "gen-disk", "tmpfs", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  fs::copy_file("c/pcb/gen/dir1", "gen-disk/dir1");
  fs::remove_all("c/pcb/gen");
  fs::create_directory_symlink("../../gen-disk", "c/pcb/gen");
  testing::ProgramOutcome outcome = Night();
  std::string left = ReadFile("gen-disk/dir1");
  umount("gen-disk");
  EXPECT_EQ(outcome.status, code::kDiskFull) << outcome.screen;
  EXPECT_EQ(left, listing);
  EXPECT_NE(outcome.screen.find("disk full"), std::string::npos) << outcome.screen;
  auto queued = fs::directory_iterator("vestra.nightly/queue");
  ASSERT_NE(queued, fs::directory_iterator());
  EXPECT_EQ(ReadFile(queued->path()), Log(30));
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

/// Starts the night and kills it after delay; returns once it is gone.
void NightKilledAfter(std::chrono::microseconds delay) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<std::string> args = {VESTRA_NIGHTLY_BINARY, kArgs[0], kArgs[1]};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char drive[] = "VESTRA_DRIVE_C=c";
    char* envp[] = {drive, nullptr};
    execve(VESTRA_NIGHTLY_BINARY, argv.data(), envp);
    _exit(127);
  }
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The real program killed at moments spread over a night of ten chunks: the next night
// leaves the listing as one uninterrupted night does. Each moment is a test of its own,
// so that the runner can run them side by side.
class NightKilled : public ::testing::TestWithParam<int> {};

TEST_P(NightKilled, AfterMicrosecondsIsFinishedByTheNextNight) {
  testing::ScratchDir scratch;
  MakeBoard(400, 5000);
  fs::create_directories("whole");
  fs::copy("c", "whole/c", fs::copy_options::recursive);
  ASSERT_EQ(testing::RunProgram(VESTRA_NIGHTLY_BINARY, "whole", kArgs, {"VESTRA_DRIVE_C=c"}).status,
            0);
  const std::string expected = ReadFile("whole/c/pcb/gen/dir1");
  // Each run's header in the run log has its date and time.
  const auto without_times = [](const std::string& text) {
    return std::regex_replace(text, std::regex("\\d\\d[-:]\\d\\d[-:]\\d{2,4}"), "T");
  };
  const std::string run_log = without_times(ReadFile("whole/VESTRA.LOG"));
  fs::remove_all("c");
  MakeBoard(400, 5000);
  NightKilledAfter(std::chrono::microseconds(GetParam()));
  testing::ProgramOutcome outcome = Night();
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), expected);
  EXPECT_EQ(without_times(ReadFile("VESTRA.LOG")), run_log);
  auto archived = fs::directory_iterator("vestra.nightly/archive");
  ASSERT_NE(archived, fs::directory_iterator());
  EXPECT_EQ(ReadFile(archived->path()), Log(5000));
}

INSTANTIATE_TEST_SUITE_P(NightProgram, NightKilled,
                         ::testing::Values(500, 2000, 5000, 10000, 15000, 20000, 30000, 40000,
                                           55000, 80000));

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// The log is taken by one rename: from another file system the night refuses, and the
// log stays where the board wrote it.
TEST(NightProgram, ALogOnAnotherFileSystemStaysInPlace) {
  testing::ScratchDir scratch;
  MakeBoard(5, 3);
  fs::create_directories("c/pcb/main");
  if (mount("tmpfs", "c/pcb/main", "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  WriteFile("c/pcb/main/download.txt", Log(3));
  testing::ProgramOutcome outcome = Night({"c:\\pcb\\vestra.cfg", "c:\\pcb\\main\\download.txt"});
  std::string log = ReadFile("c/pcb/main/download.txt");
  umount("c/pcb/main");
  EXPECT_EQ(outcome.status, code::kAccessDenied) << outcome.screen;
  EXPECT_EQ(log, Log(3));
  EXPECT_TRUE(testing::Says(outcome.screen, "is on another file system than the working folder"))
      << outcome.screen;
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), Listing(5));
}

// Cron mails what the night prints: a report that cannot be printed fails the night,
// which says why on standard error and in its log.
TEST(NightProgram, AReportThatCannotReachStandardOutputFailsTheNight) {
  struct Case {
    const char* name;
    bool full_disk;
    int status;
    const char* cause;
  };
  const Case cases[] = {{"a full disk", true, code::kDiskFull, "disk full"},
                        {"a closed pipe", false, code::kDeviceIoError, "device I/O error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir scratch;
    MakeBoard(5, 3);
    int out[2] = {-1, -1};
    if (c.full_disk) {
      out[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else {
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      close(out[0]);
    }
    ASSERT_NE(out[1], -1);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int saved_err = dup(2);
    dup2(err, 2);
    pid_t pid =
        testing::StartProgram(VESTRA_NIGHTLY_BINARY, ".", kArgs, {"VESTRA_DRIVE_C=c"}, out[1]);
    dup2(saved_err, 2);
    close(saved_err);
    close(err);
    close(out[1]);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
    EXPECT_EQ(WEXITSTATUS(wait_status), c.status);
    const std::string said = std::string("vestra-nightly: the report could not be written to ") +
                             "standard output (" + c.cause + "); the night ends with status " +
                             std::to_string(c.status) + ".\n";
    EXPECT_EQ(ReadFile("stderr.txt"), said);
    std::string night_log = ReadFile("vestra.nightly/night.log");
    ASSERT_GE(night_log.size(), said.size());
    EXPECT_EQ(night_log.substr(night_log.size() - said.size()), said);
    EXPECT_NE(ReadFile("c/pcb/gen/dir1"), Listing(5));  // the night itself was done
  }
}

// A check whose report cannot be printed fails, says so as the check, and still writes
// nothing at all.
TEST(NightProgram, ACheckWhoseReportCannotBePrintedWritesNothing) {
  testing::ScratchDir scratch;
  MakeBoard(5, 3);
  const testing::FileTree before = testing::FilesBelow();
  int out = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_NE(out, -1);
  int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int saved_err = dup(2);
  dup2(err, 2);
  std::vector<std::string> args = {"--check", kArgs[0], kArgs[1]};
  pid_t pid = testing::StartProgram(VESTRA_NIGHTLY_BINARY, ".", args, {"VESTRA_DRIVE_C=c"}, out);
  dup2(saved_err, 2);
  close(saved_err);
  close(err);
  close(out);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), code::kDiskFull);
  EXPECT_EQ(ReadFile("stderr.txt"),
            "vestra-nightly --check: the report could not be written to standard output (disk "
            "full); the check ends with status 61.\n");
  fs::remove("stderr.txt");
  EXPECT_EQ(testing::FilesBelow(), before);
}

// A chunk never reads VESTRA.ERR: beside half a gigabyte of it (a hole, so the test
// costs no disk), a night of two chunks takes the memory of a night without it.
TEST(NightProgram, AHugeErrorFileCostsTheNightNothing) {
  testing::ScratchDir scratch;
  MakeBoard(30, 700);
  WriteFile("c/pcb/download.txt", Log(700) + CrLf({"(D),USER,1,2,NOWHERE.ZIP,3,4,5"}));
  const std::string old_record = CrLf({"Not found Error occurred on 07-07-1989 at 20:00:00"});
  const off_t hole = off_t{512} << 20;
  {
    int fd = open("VESTRA.ERR", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(pwrite(fd, old_record.data(), old_record.size(), hole),
              static_cast<ssize_t>(old_record.size()));
    close(fd);
  }
  // Kept in its place past the night, not moved aside as a large error file is.
  testing::ProgramOutcome outcome = testing::RunProgram(
      VESTRA_NIGHTLY_BINARY, ".", kArgs, {"VESTRA_DRIVE_C=c", "VESTRA_NIGHTLY_ROTATE_KB=1048576"});
  ASSERT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_NE(outcome.screen.find(
                "Added to VESTRA.ERR: 0 conflicts, 1 file not found:\n  NOWHERE (1 download).\n"),
            std::string::npos)
      << outcome.screen;
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own memory is no part of the night's, nor an emulator's.
  if (!testing::kProgramsEmulated) {
    EXPECT_LT(outcome.peak_kb, 16 * 1024) << "peak memory in kB";
  }
#endif
  RecordProperty("peak_kb", static_cast<int>(outcome.peak_kb));
  // The old bytes stay; the night's record follows them.
  std::ifstream err("VESTRA.ERR", std::ios::binary);
  err.seekg(hole);
  std::string tail((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(tail.substr(0, old_record.size()), old_record);
  EXPECT_NE(tail.find("NOWHERE not found in dirs", old_record.size()), std::string::npos) << tail;
}

TEST(NightProgram, ARestorePutsTheNewestBackupBackAndQueuesItsLogs) {
  testing::ScratchDir scratch;
  MakeBoard(30, 700);
  ASSERT_EQ(Night().status, 0);
  ASSERT_NE(ReadFile("c/pcb/gen/dir1"), Listing(30));
  testing::ProgramOutcome outcome = Night({"--restore"});
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), Listing(30));
  EXPECT_FALSE(fs::exists("VESTRA.LOG"));
  std::vector<std::string> queued;
  for (const auto& entry : fs::directory_iterator("vestra.nightly/queue")) {
    queued.push_back(ReadFile(entry.path()));
  }
  EXPECT_EQ(queued, std::vector<std::string>{Log(700)});
  EXPECT_NE(outcome.screen.find("Restore ended with status 0.\n"), std::string::npos);
  // A backup named by anything but its own name is refused.
  EXPECT_EQ(Night({"--restore", "../queue"}).status, code::kFileNotFound);
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

/// The listing after VESTRA by hand on each part in turn, each copy put in place.
std::string ByHand(int entries, const std::vector<std::string>& parts) {
  fs::create_directories("byhand");
  WriteFile("byhand/c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  WriteFile("byhand/c/pcb/gen/dir1", Listing(entries));
  for (const std::string& part : parts) {
    WriteFile("byhand/c/pcb/download.txt", part);
    EXPECT_EQ(testing::RunProgram(VESTRA_BINARY, "byhand", kArgs, {"VESTRA_DRIVE_C=c"}).status, 0);
    fs::copy_file("byhand/c/pcb/gen/$vestra/dir1", "byhand/c/pcb/gen/dir1",
                  fs::copy_options::overwrite_existing);
  }
  std::string listing = ReadFile("byhand/c/pcb/gen/dir1");
  fs::remove_all("byhand");
  return listing;
}

/// The archived logs, oldest first, one after the other.
std::string Archived() {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator("vestra.nightly/archive")) {
    names.insert(entry.path());
  }
  std::string bytes;
  for (const fs::path& name : names) bytes += ReadFile(name);
  return bytes;
}

// The board keeps its log open between records and goes on appending after the night
// has taken it: the night waits until it lets go and posts every record once.
TEST(NightProgram, ABoardThatHoldsTheLogOpenHasEveryRecordPostedOnce) {
  testing::ScratchDir scratch;
  MakeBoard(30, 0);
  const std::string log = Log(40);
  pid_t board = fork();
  if (board == 0) {
    int fd = open("c/pcb/download.txt", O_WRONLY | O_APPEND);
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at) + 2;
      if (write(fd, log.data() + at, end - at) != static_cast<ssize_t>(end - at)) _exit(1);
      at = end;
      usleep(25000);
    }
    close(fd);
    _exit(0);
  }
  while (fs::file_size("c/pcb/download.txt") < log.size() / 8) usleep(1000);
  testing::ProgramOutcome outcome = Night();
  int status = 0;
  waitpid(board, &status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_EQ(
      WithoutTimes(outcome.screen),
      FitToWidth(
          "vestra-nightly: night of YYYY-MM-DD HH:MM:SS\n"
          "Took C:\\PCB\\DOWNLOAD.TXT into the queue as YYYYMMDD-HHMMSS-01-download.txt.\n"
          "YYYYMMDD-HHMMSS-01-download.txt: another program had it open; the night waited until it "
          "let go.\n"
          "YYYYMMDD-HHMMSS-01-download.txt: chunk 1 posted, records 1 to 40.\n"
          "YYYYMMDD-HHMMSS-01-download.txt: posted to its end, 40 records in 1 chunk; archived in "
          "vestra.nightly/archive.\n"
          "Logs posted to their end: 1; chunks posted: 1; records posted: 40.\n"
          "Listings replaced: 1.\n"
          "Listings as they were before this night: vestra.nightly/backups/YYYYMMDD-HHMMSS-01\n"
          "Backups pruned: 0.\n"
          "Night ended with status 0.\n"));
  EXPECT_EQ(Archived(), log);
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), ByHand(30, {log}));
}

// The night takes the file a link names, by a rename in that file's folder, and leaves
// the link for the board to write the next log through.
TEST(NightProgram, ALogThatIsALinkIsTakenWhereItLiesAndTheLinkStays) {
  struct Case {
    const char* name;
    bool absolute;
  };
  for (const Case& c : {Case{"relative link", false}, Case{"absolute link", true}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir scratch;
    MakeBoard(30, 3);
    fs::create_directories("logs");
    fs::rename("c/pcb/download.txt", "logs/download.log");
    fs::create_symlink(c.absolute ? fs::absolute("logs/download.log") : "../../logs/download.log",
                       "c/pcb/download.txt");
    testing::ProgramOutcome outcome = Night();
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    EXPECT_EQ(
        WithoutTimes(outcome.screen),
        FitToWidth(
            "vestra-nightly: night of YYYY-MM-DD HH:MM:SS\n"
            "Took C:\\PCB\\DOWNLOAD.TXT into the queue as YYYYMMDD-HHMMSS-01-download.txt (the "
            "file its "
            "link names; the link stays in place).\n"
            "YYYYMMDD-HHMMSS-01-download.txt: chunk 1 posted, records 1 to 3.\n"
            "YYYYMMDD-HHMMSS-01-download.txt: posted to its end, 3 records in 1 chunk; archived in "
            "vestra.nightly/archive.\n"
            "Logs posted to their end: 1; chunks posted: 1; records posted: 3.\n"
            "Listings replaced: 1.\n"
            "Listings as they were before this night: vestra.nightly/backups/YYYYMMDD-HHMMSS-01\n"
            "Backups pruned: 0.\n"
            "Night ended with status 0.\n"));
    EXPECT_TRUE(fs::is_symlink("c/pcb/download.txt"));
    EXPECT_FALSE(fs::exists("logs/download.log"));
    EXPECT_EQ(Archived(), Log(3));

    outcome = Night();
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    EXPECT_NE(outcome.screen.find("No new transaction log at C:\\PCB\\DOWNLOAD.TXT."),
              std::string::npos)
        << outcome.screen;

    // The board writes its next log through the link.
    const std::string next = CrLf({"(D),ANN,1,2,F1007.ZIP,3,4,5", "(D),BEN,1,2,F1009.ZIP,3,4,5"});
    WriteFile("c/pcb/download.txt", next);
    outcome = Night();
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    EXPECT_EQ(Archived(), Log(3) + next);
    EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), ByHand(30, {Log(3), next}));
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// A log far bigger than the memory allowed: the night reads it a piece at a time.
TEST(NightProgram, ANightOnABigLogHoldsLittleMemory) {
  testing::ScratchDir scratch;
  MakeBoard(30, 0);
  // Written a record at a time: a child's peak counts what the test held when it forked.
  const std::string record = "(D),USER,1,2,F1005.ZIP,3,4," + std::string(100000, 'x') + "\r\n";
  {
    std::ofstream out("c/pcb/download.txt", std::ios::binary);
    for (int r = 0; r < 200; ++r) out << record;
  }
  testing::ProgramOutcome outcome = Night();
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_NE(outcome.screen.find("posted to its end, 200 records in 1 chunk;"), std::string::npos)
      << outcome.screen;
  // An emulator's own memory is no part of the night's.
  if (!testing::kProgramsEmulated) {
    EXPECT_LT(outcome.peak_kb, 16 * 1024);
  }
}
#endif

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// The board path spells the log in capitals and the folder holds it in small letters:
// only a listing of the folder, which its mode forbids, would find it.
TEST(NightProgram, ALogFolderThatMayNotBeListedIsNotTakenForAnEmptyOne) {
  testing::ScratchDir scratch;
  MakeBoard(5, 3);
  fs::create_directories("c/cfg");
  fs::rename("c/pcb/vestra.cfg", "c/cfg/vestra.cfg");
  OpenToEveryone();
  chmod("c/pcb", 0333);
  testing::ProgramOutcome outcome = Night({"c:\\cfg\\vestra.cfg", kArgs[1]}, true);
  chmod("c/pcb", 0777);
  EXPECT_EQ(outcome.status, code::kAccessDenied) << outcome.screen;
  EXPECT_TRUE(testing::Says(outcome.screen,
                            "Stopped: cannot read the folder c/pcb of the transaction log "
                            "C:\\PCB\\DOWNLOAD.TXT: access denied."))
      << outcome.screen;
  EXPECT_EQ(outcome.screen.find("No new transaction log"), std::string::npos) << outcome.screen;
  EXPECT_EQ(ReadFile("c/pcb/download.txt"), Log(3));
}

}  // namespace
}  // namespace vestra
