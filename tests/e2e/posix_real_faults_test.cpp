// The built program against faults that real disks and real boards give, without any
// injection: a full disk, files and folders without write bits, a listing that is a
// folder, drives that name nothing, huge lines, no line ends, binary garbage and a
// listing of a gigabyte. Whatever happens, the program must end by itself with the
// code it shows, leave the board's files as they were and write nothing but its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::CrLf;
using testing::ReadFile;
using testing::WriteFile;

const std::string kNote = std::string(31, ' ') + "| ";
const std::string kCopy = "c/pcb/gen/$vestra/dir1";

using Outcome = testing::ProgramOutcome;

struct RunOptions {
  std::vector<std::string> env = {"VESTRA_DRIVE_C=c"};
  /// Runs as nobody when the tests run as root, for whom mode bits mean nothing.
  bool unprivileged = false;
};

/// Runs the program in the working directory with only the given environment.
Outcome RunProgram(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return testing::RunProgram(VESTRA_BINARY, ".", args, options.env,
                             {RLIM_INFINITY, options.unprivileged});
}

const std::vector<std::string> kArgs = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};

/// One listing with two entries, and a log with an upload, its download and a
/// download of a file that no listing holds.
void MakeBoard() {
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  WriteFile("c/pcb/gen/dir1", CrLf({"  Files for everyone", "GAME.ZIP     1234  07-01-89  A game",
                                    "                               | of skill",
                                    "TOOL.ALB     999   07-02-89  A tool"}));
  WriteFile("c/pcb/download.txt", CrLf({"(U),ANN,1,2,GAME.ZIP,3,4,5", "(D),BEN,1,2,GAME.ZIP,3,4,5",
                                        "(D),CAL,1,2,NONE.ZIP,3,4,5"}));
}

bool IsOwnFile(const std::string& path) {
  return path == "outfile.dat" || path == "VESTRA.LOG" || path == "VESTRA.ERR" ||
         path.find("$vestra/") != std::string::npos;
}

/// What every run must hold to: it ended by itself with a status it shows, printed no
/// control byte, changed none of the board's files and wrote none but its own.
void ExpectSafeRun(const Outcome& outcome, const std::map<std::string, std::string>& before) {
  ASSERT_NE(outcome.status, -1) << "the program did not exit by itself";
  if (outcome.status != 0) {
    EXPECT_TRUE(testing::ShowsTrapMessage(outcome.screen, outcome.status))
        << "status " << outcome.status << ", screen:\n"
        << outcome.screen;
  }
  for (unsigned char byte : outcome.screen) {
    if (byte < 32 && byte != '\n') {
      ADD_FAILURE() << "control byte " << int{byte} << " on the screen";
      break;
    }
  }
  const auto after = testing::FilesBelow();
  for (const auto& [path, bytes] : before) {
    if (IsOwnFile(path)) continue;
    auto found = after.find(path);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << path << " was changed";
  }
  for (const auto& [path, bytes] : after) {
    EXPECT_TRUE(before.count(path) != 0 || IsOwnFile(path)) << "wrote " << path;
  }
}

/// Lets nobody in: every folder open to all, every file readable and writable by all.
void OpenToEveryone() {
  chmod(".", 0777);
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.is_symlink()) continue;
    chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  }
}

struct FaultCase {
  const char* name;
  std::function<void()> prepare;
  int status;
  RunOptions options = {};
  std::vector<std::string> args = kArgs;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class RealFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RealFault, EndsWithItsCodeAndLeavesTheBoardAlone) {
  const FaultCase& c = GetParam();
  testing::ScratchDir scratch;
  MakeBoard();
  if (c.options.unprivileged) OpenToEveryone();
  c.prepare();
  const auto before = testing::FilesBelow();
  Outcome outcome = RunProgram(c.args, c.options);
  EXPECT_EQ(outcome.status, c.status) << outcome.screen;
  ExpectSafeRun(outcome, before);
}

const FaultCase kFaults[] = {
    // The work file is written before the run log's header; it stays complete.
    {"RunLogOnAFullDisk", [] { fs::create_symlink("/dev/full", "VESTRA.LOG"); }, code::kDiskFull},
    // The error file is written out when the run ends: the listing's copy is complete.
    {"ErrorFileOnAFullDisk", [] { fs::create_symlink("/dev/full", "VESTRA.ERR"); },
     code::kDiskFull},
    // The copy is deleted and made afresh on its first pass: a link there is replaced,
    // never written through.
    {"CopyLinkedToAFullDiskIsReplaced",
     [] {
       fs::create_directory("c/pcb/gen/$vestra");
       fs::create_symlink("/dev/full", "c/pcb/gen/$vestra/dir1");
     },
     0},
    // A denied open is passed over; the first write to the unopened log ends the run.
    {"ReadOnlyRunLog",
     [] {
       WriteFile("VESTRA.LOG", CrLf({"Run date 07-07-1989, Run time 20:00:00"}));
       testing::MakeReadOnly("VESTRA.LOG");
     },
     code::kBadFileNumber},
    // No $vestra can be made, so the copy's folder is missing.
    {"ReadOnlyListingFolder", [] { testing::MakeReadOnly("c/pcb/gen"); }, code::kPathNotFound},
    // The copy cannot be made in the folder: the delete of the copy that is not there
    // fails with that step, and the first write to the copy ends the run.
    {"ReadOnlyCopyFolder",
     [] {
       fs::create_directory("c/pcb/gen/$vestra");
       testing::MakeReadOnly("c/pcb/gen/$vestra");
     },
     code::kBadFileNumber},
    // The work file cannot be made, so it is not fresh: the run ends before posting,
    // without reporting the transaction log missing.
    {"ReadOnlyWorkingFolder", [] { testing::MakeReadOnly("."); }, code::kBadFileNumber},
    {"ReadOnlyWorkFileEndsBeforePosting",
     [] {
       WriteFile("outfile.dat", CrLf({"OLD.ZIP, D/L  9"}));
       testing::MakeReadOnly("outfile.dat");
     },
     code::kBadFileNumber},
    {"ListingThatIsAFolder", [] { WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen"})); },
     code::kBadFileNumber},
    // Drive D stands for the host's root, where the board's folders are not.
    {"UnsetDriveForAListing",
     [] { WriteFile("c/pcb/vestra.cfg", CrLf({"d:\\vestra-no-such-folder\\gen\\dir1"})); },
     code::kPathNotFound},
    {"DriveFolderMissing", [] {}, code::kPathNotFound, RunOptions{{"VESTRA_DRIVE_C=nothere"}}},
    {"UnreadableListing", [] { chmod("c/pcb/gen/dir1", 0); }, code::kBadFileNumber,
     RunOptions{{"VESTRA_DRIVE_C=c"}, true}},
    {"UnreadableLog", [] { chmod("c/pcb/download.txt", 0); }, code::kBadFileNumber,
     RunOptions{{"VESTRA_DRIVE_C=c"}, true}},
    // A copy that is the listing itself, by a link, is open for reading already.
    {"CopyFolderLinkedToTheListingsFolder",
     [] { fs::create_directory_symlink(".", "c/pcb/gen/$vestra"); }, code::kFileAlreadyOpen},
    // A link where the copy goes is replaced by the copy: the listing it leads to is
    // neither emptied nor taken for the copy.
    {"CopyLinkedToItsListingIsReplaced",
     [] {
       fs::create_directory("c/pcb/gen/$vestra");
       fs::create_symlink("../dir1", "c/pcb/gen/$vestra/dir1");
     },
     0},
    {"CopyHardLinkedToTheListing",
     [] {
       fs::create_directory("c/pcb/gen/$vestra");
       fs::create_hard_link("c/pcb/gen/dir1", "c/pcb/gen/$vestra/dir1");
     },
     code::kFileAlreadyOpen},
    // The run's own files never lead a write into a file it reads, by a link or by a
    // second name of it.
    {"RunLogLinkedToTheListing", [] { fs::create_symlink("c/pcb/gen/dir1", "VESTRA.LOG"); },
     code::kFileAlreadyOpen},
    // The first listing is closed by the time the not-found records are written.
    {"ErrorFileLinkedToAListing",
     [] {
       WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1", "c:\\pcb\\gen\\dir2"}));
       WriteFile("c/pcb/gen/dir2", CrLf({"ZIP.EXE  1"}));
       fs::create_symlink("c/pcb/gen/dir1", "VESTRA.ERR");
     },
     code::kFileAlreadyOpen},
    {"RunLogHardLinkedToTheConfigFile",
     [] { fs::create_hard_link("c/pcb/vestra.cfg", "VESTRA.LOG"); }, code::kFileAlreadyOpen},
    {"WorkFileHardLinkedToTheListing",
     [] { fs::create_hard_link("c/pcb/gen/dir1", "outfile.dat"); }, code::kFileAlreadyOpen},
    {"CopyHardLinkedToTheTransactionLog",
     [] {
       fs::create_directory("c/pcb/gen/$vestra");
       fs::create_hard_link("c/pcb/download.txt", "c/pcb/gen/$vestra/dir1");
     },
     code::kFileAlreadyOpen},
    // A folder that can be passed through but not listed: names are found as spelt.
    {"UnlistableListingFolder", [] { chmod("c/pcb/gen", 0733); }, 0,
     RunOptions{{"VESTRA_DRIVE_C=c"}, true}},
};

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, RealFault, ::testing::ValuesIn(kFaults), FaultName);

// A copy takes its listing's permission bits, less the umask, and stays writable by its
// owner; an old copy that was open to more users is made afresh.
TEST(RealFaultOutcome, ACopyIsReadableByNoMoreUsersThanItsListing) {
  const mode_t old_mask = umask(022);
  const struct {
    mode_t listing;
    mode_t copy;
    bool old_copy;
  } cases[] = {{0640, 0640, false},
               {0600, 0600, true},
               {0604, 0604, false},
               {0444, 0644, false},
               {0666, 0644, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.listing);
    testing::ScratchDir scratch;
    MakeBoard();
    if (c.old_copy) WriteFile(kCopy, "old\r\n");
    ASSERT_EQ(chmod("c/pcb/gen/dir1", c.listing), 0);
    Outcome outcome = RunProgram(kArgs);
    EXPECT_EQ(outcome.status, 0) << outcome.screen;
    struct stat st;
    ASSERT_EQ(stat(kCopy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << (st.st_mode & 07777);
  }
  umask(old_mask);
}

// A run log kept in another folder through a link grows there.
TEST(RealFaultOutcome, ARunLogLinkedElsewhereGrows) {
  testing::ScratchDir scratch;
  MakeBoard();
  WriteFile("logs/vestra.log", CrLf({"Run date 07-07-1989, Run time 20:00:00"}));
  fs::create_symlink("logs/vestra.log", "VESTRA.LOG");
  Outcome outcome = RunProgram(kArgs);
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_TRUE(fs::is_symlink("VESTRA.LOG"));
  const std::string log = ReadFile("logs/vestra.log");
  EXPECT_EQ(log.rfind("Run date 07-07-1989, Run time 20:00:00\r\nRun date ", 0), 0u) << log;
  EXPECT_NE(log.find("  Posted GAME to c:\\pcb\\gen\\dir1\r\n"), std::string::npos) << log;
}

TEST(RealFaultOutcome, WhatWasWrittenBeforeAFullDiskStays) {
  testing::ScratchDir scratch;
  MakeBoard();
  fs::create_symlink("/dev/full", "VESTRA.ERR");
  Outcome outcome = RunProgram(kArgs);
  EXPECT_EQ(outcome.status, code::kDiskFull);
  EXPECT_EQ(ReadFile("outfile.dat"), CrLf({"GAME.ZIP, U/L ANN, D/L  1", "NONE.ZIP, D/L  1"}));
  EXPECT_EQ(ReadFile(kCopy),
            CrLf({"  Files for everyone", "GAME.ZIP     1234  07-01-89  A game",
                  "                               | of skill", kNote + "U/L - ANN, D/L  1",
                  "TOOL.ALB     999   07-02-89  A tool"}));
  EXPECT_EQ(ReadFile("VESTRA.LOG").substr(0, 9), "Run date ");
}

// A megabyte on one line is a line like any other: read whole, found, posted, copied.
TEST(RealFaultOutcome, LinesOfAMegabyteArePostedWhole) {
  testing::ScratchDir scratch;
  const std::string big(1 << 20, 'x');
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  WriteFile("c/pcb/gen/dir1", CrLf({"BIG.ZIP  " + big, " " + big, "GAME.ZIP  A game"}));
  WriteFile("c/pcb/download.txt",
            CrLf({"(U)," + big + ",1,2,BIG.ZIP,3,4,5", "(U),ANN,1,2,GAME.ZIP,3,4,5"}));
  const auto before = testing::FilesBelow();
  Outcome outcome = RunProgram(kArgs);
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  ExpectSafeRun(outcome, before);
  EXPECT_EQ(ReadFile(kCopy), CrLf({"BIG.ZIP  " + big, " " + big, kNote + "U/L - " + big,
                                   "GAME.ZIP  A game", kNote + "U/L - ANN"}));
}

// Files without a single line end: the config is one path, the log one stream of
// items, the listing one line (LF alone ends no line).
TEST(RealFaultOutcome, FilesWithoutLineEnds) {
  testing::ScratchDir scratch;
  const std::string listing = "GAME.ZIP  A game\nTOOL.ALB  A tool\n" + std::string(100000, 'y');
  WriteFile("c/pcb/vestra.cfg", "c:\\pcb\\gen\\dir1");
  WriteFile("c/pcb/gen/dir1", listing);
  WriteFile("c/pcb/download.txt", "(U),ANN,1,2,GAME.ZIP,3,4,5,(D),BEN,1,2,GAME.ZIP,3,4,5");
  const auto before = testing::FilesBelow();
  Outcome outcome = RunProgram(kArgs);
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  ExpectSafeRun(outcome, before);
  EXPECT_EQ(ReadFile(kCopy), CrLf({listing, kNote + "U/L - ANN, D/L  1"}));
}

std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Random bytes in each of the board's files in turn, run as nobody so that a path made
// of garbage can reach nothing outside the board.
TEST(RealFaultOutcome, BinaryGarbageEndsTheRunCleanly) {
  for (const char* file : {"c/pcb/vestra.cfg", "c/pcb/download.txt", "c/pcb/gen/dir1"}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(file) + " seed " + std::to_string(seed));
      testing::ScratchDir scratch;
      MakeBoard();
      WriteFile(file, Garbage(1 << 20, seed));
      OpenToEveryone();
      const auto before = testing::FilesBelow();
      Outcome outcome = RunProgram(kArgs, RunOptions{{"VESTRA_DRIVE_C=c"}, true});
      ExpectSafeRun(outcome, before);
    }
  }
}

/// Runs the board of the working folder (vestra.cfg, download.txt), which ends well in
/// no more memory than a small board takes.
void RunInTheMemoryOfASmallBoard() {
  Outcome outcome = RunProgram({"vestra.cfg", "download.txt"});
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
#if !defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers the memory is theirs, and under an emulator much of it.
  if (!testing::kProgramsEmulated) {
    EXPECT_LT(outcome.peak_kb, 16 * 1024) << "peak memory in kB";
  }
#endif
}

// A listing of a gigabyte, written in pieces, is posted in passes: the program's
// memory stays that of a small board, and the copy holds every line with the notes.
// A listing that ends in a long run of lines no pass keeps: the run reaches the copy
// whole, and memory stays as small as for any listing.
TEST(RealFaultOutcome, ALongRunOfSkippedLinesInConstantMemory) {
  testing::ScratchDir scratch;
  const std::string skipped = "a line of the listing that no pass keeps, in lower case\r\n";
  const long lines = 1000000;
  {
    std::FILE* out = std::fopen("dir1", "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("GAME.ZIP  1234  07-01-89  A game\r\n", out);
    for (long i = 0; i < lines; ++i) std::fwrite(skipped.data(), 1, skipped.size(), out);
    std::fputs("\r\n\r\n", out);
    std::fclose(out);
  }
  WriteFile("vestra.cfg", CrLf({"dir1"}));
  WriteFile("download.txt", "(U),ANN,1,2,GAME.ZIP,3,4,5\r\n");
  RunInTheMemoryOfASmallBoard();
  const std::string copy = ReadFile("$vestra/dir1");
  const std::string head = "GAME.ZIP  1234  07-01-89  A game\r\n" + kNote + "U/L - ANN\r\n";
  ASSERT_EQ(copy.size(), head.size() + lines * skipped.size() + 4);
  EXPECT_EQ(copy.substr(0, head.size()), head);
  EXPECT_EQ(copy.substr(copy.size() - skipped.size() - 4), skipped + "\r\n\r\n");
}

// An entry line whose CR is followed by a long run of NULs (a listing left zero-filled
// by a power cut): whatever follows the run, the program reads it in the memory of any
// listing, and the run's NULs are dropped as ever.
TEST(RealFaultOutcome, ALongRunOfNulsAfterALineEndInConstantMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // The memory is the sanitizers' there: a shorter run shows the rest as well.
  constexpr uintmax_t kNulRun = 4 << 20;
#else
  constexpr uintmax_t kNulRun = 64 << 20;
#endif
  const std::string head = "GAME.ZIP  A game\r\n" + kNote + "U/L - ANN\r\n";
  const struct {
    std::string after_nuls;
    std::string copy;
  } cases[] = {
      {"\n", head},
      {"TOOL.ZIP  A tool\r\n", head + "TOOL.ZIP  A tool\r\n"},
      {"", head + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.after_nuls));
    testing::ScratchDir scratch;
    WriteFile("vestra.cfg", CrLf({"dir1"}));
    WriteFile("download.txt", "(U),ANN,1,2,GAME.ZIP,3,4,5\r\n");
    WriteFile("dir1", "GAME.ZIP  A game\r");
    // The NULs are a hole in the file: the disk gives them without holding them.
    fs::resize_file("dir1", fs::file_size("dir1") + kNulRun);
    {
      std::FILE* out = std::fopen("dir1", "ab");
      ASSERT_NE(out, nullptr);
      std::fwrite(c.after_nuls.data(), 1, c.after_nuls.size(), out);
      std::fclose(out);
    }
    RunInTheMemoryOfASmallBoard();
    EXPECT_EQ(ReadFile("$vestra/dir1"), c.copy);
  }
}

TEST(RealFaultOutcome, GigabyteListingInConstantMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "too slow under the sanitizers";
#else
  testing::ScratchDir scratch;
  // The listing and its copy take two gigabytes; a machine without room for them is not
  // a fault of the program.
  std::error_code no_space;
  if (fs::space(".", no_space).available < (3ULL << 30) || no_space) {
    GTEST_SKIP() << "less than 3 GiB free for the listing and its copy";
  }
  const auto entry = [](long i) {
    char line[64];
    std::snprintf(line, sizeof line, "F%07ld.ZIP  1234  07-01-89  A file of the board\r\n", i);
    return std::string(line);
  };
  const std::string more = std::string(31, ' ') + "| and a line more about it\r\n";
  const long entries = (1L << 30) / static_cast<long>(entry(0).size() + more.size()) + 1;
  {
    std::FILE* out = std::fopen("dir1", "wb");
    ASSERT_NE(out, nullptr);
    for (long i = 0; i < entries; ++i) {
      std::string lines = entry(i) + more;
      std::fwrite(lines.data(), 1, lines.size(), out);
    }
    std::fclose(out);
  }
  const long first = 3;
  const long last = entries - 2;
  WriteFile("vestra.cfg", CrLf({"dir1"}));
  char log[256];
  std::snprintf(log, sizeof log, "(U),ANN,1,2,F%07ld.ZIP,3,4,5\r\n(U),BEN,1,2,F%07ld.ZIP,3,4,5\r\n",
                first, last);
  WriteFile("download.txt", log);

  Outcome outcome = RunProgram({"vestra.cfg", "download.txt"});
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_LT(outcome.peak_kb, 64 * 1024) << "peak memory in kB";
  RecordProperty("peak_kb", static_cast<int>(outcome.peak_kb));

  // The copy is the listing with one note under each of the two entries.
  std::FILE* in = std::fopen("$vestra/dir1", "rb");
  ASSERT_NE(in, nullptr);
  std::string expected;
  std::vector<char> got(1 << 20);
  bool same = true;
  const auto compare = [&](bool flush) {
    while (same && (expected.size() >= got.size() || (flush && !expected.empty()))) {
      size_t want = std::min(expected.size(), got.size());
      same = std::fread(got.data(), 1, want, in) == want &&
             expected.compare(0, want, got.data(), want) == 0;
      expected.erase(0, want);
    }
  };
  for (long i = 0; i < entries && same; ++i) {
    expected += entry(i) + more;
    if (i == first) expected += kNote + "U/L - ANN\r\n";
    if (i == last) expected += kNote + "U/L - BEN\r\n";
    compare(false);
  }
  compare(true);
  EXPECT_TRUE(same && std::fgetc(in) == EOF) << "the copy differs from the listing";
  std::fclose(in);
#endif
}

}  // namespace
}  // namespace vestra
