// Every host file call of a whole run is failed in turn, with each kind of fault a disk
// gives, once and then with every call after it too (a disk that is full or gone stays
// so). Whatever fails, the run must end with the failure's code and say so on the
// screen (or, for a denied access that is passed over once, do the whole job), never
// touch the board's own files, and keep every byte it wrote before the failure.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/board_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::BoardRun;
using testing::CrLf;
using testing::HostFault;
using testing::ScratchDir;
using testing::WriteFile;

using Tree = testing::FileTree;

const std::vector<std::string> kArgs = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};
/// The files of the board that a run only reads.
const std::vector<std::string> kSources = {"c/pcb/vestra.cfg", "c/pcb/download.txt",
                                           "c/pcb/gen/dir1", "c/pcb/gen/dir2"};

/// A listing of count entries under a header line, each entry with a continuation line,
/// so that a listing of more than 50 entries takes two passes.
std::string Listing(const std::string& prefix, int count) {
  std::vector<std::string> lines = {"  Files for everyone"};
  for (int i = 0; i < count; ++i) {
    lines.push_back(prefix + std::to_string(100 + i) + ".ZIP  1234  07-01-89  A file");
    lines.push_back(std::string(31, ' ') + "| of skill");
  }
  return CrLf(lines);
}

/// Two listings, the first read in two passes, the second with a run of rules too
/// long to be held while its pass is read, so that part of its copy is made by the host
/// from the listing; a log with an upload and its download, an upload that conflicts
/// with a note, and a file that no listing holds; a run log that an earlier run ended
/// with Ctrl-Z, and an error file of an earlier run.
void MakeBoard() {
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1", "c:\\pcb\\gen\\dir2"}));
  WriteFile("c/pcb/gen/dir1", Listing("A", 60));
  std::vector<std::string> dir2 = {"TOOL.ALB     999   07-02-89  A tool",
                                   "                               | U/L - ZED, D/L  4"};
  dir2.insert(dir2.end(), 150, std::string(2000, '-'));
  dir2.push_back("ZOO.ZIP      123   07-03-89  A zoo");
  WriteFile("c/pcb/gen/dir2", CrLf(dir2));
  WriteFile("c/pcb/download.txt",
            CrLf({"(U),ANN,1,2,A110.ZIP,3,4,5", "(D),BEN,1,2,A110.ZIP,3,4,5",
                  "(U),CAL,1,2,TOOL.ALB,3,4,5", "(D),DOT,1,2,NONE.ZIP,3,4,5"}));
  WriteFile("VESTRA.LOG", CrLf({"Run date 07-07-1989, Run time 20:00:00"}) + "\x1A");
  WriteFile("VESTRA.ERR", CrLf({"Not found Error occurred on 07-07-1989 at 20:00:00"}));
}

void ResetBoard() {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  MakeBoard();
}

Tree Files() { return testing::FilesBelow(); }

/// The run ends by letting go of its locks: the folder of both listings, then the
/// working folder.
constexpr size_t kLockReleases = 2;

BoardRun RunBoard(HostFault fault = {}) { return testing::RunBoard(kArgs, fault); }

/// The codes a host error may end the run with. A missing name is a missing file, or
/// a missing folder when it is met on the way; a denied access is passed over, and what
/// it left undone may end the run later with a code of its own.
std::set<int> CodesFor(HostError err) {
  switch (err) {
    case HostError::kFull:
      return {code::kDiskFull};
    case HostError::kOther:
      return {code::kDeviceIoError};
    case HostError::kMissingFolder:
      return {code::kPathNotFound};
    case HostError::kMissing:
      return {code::kFileNotFound, code::kPathNotFound};
    default:
      return {};
  }
}

/// How a failed run ended: its exit status and what the screen says of it.
void CheckEnding(const BoardRun& run, HostError err, const std::string& what) {
  if (err != HostError::kDenied) {
    EXPECT_EQ(CodesFor(err).count(run.status), 1u) << what << ": exit status " << run.status;
  }
  EXPECT_NE(run.status, 0) << what;
  EXPECT_NE(run.status, code::kAccessDenied) << what;
  EXPECT_TRUE(testing::ShowsTrapMessage(run.screen, run.status))
      << what << ": status " << run.status << ", screen:\n"
      << run.screen;
}

/// Checks one failed run against the board before it and the fault-free run.
void CheckFailedRun(const BoardRun& run, const HostFault& fault, const Tree& before,
                    const Tree& good, const BoardRun& good_run, const std::string& what) {
  // A denial is passed over, and one alone must leave nothing undone, as must a failed
  // look whose answer the folder's listing gives again; a run denied every call from
  // some call on cannot finish its job and must not end as if it had. A host that
  // ignores case looks a name up by asking for it: told it is missing, the run takes it
  // for a name still to be made, and must then do the job all the same.
  bool looked_up =
      fault.error == HostError::kMissing && testing::TestPlatform().files().NamesIgnoreCase();
  if ((!fault.persistent || looked_up) && run.status == 0) {
    EXPECT_EQ(Files(), good) << what << ": a fault gone around left the job undone";
    EXPECT_EQ(run.screen, good_run.screen) << what;
    return;
  }
  CheckEnding(run, fault.error, what);

  Tree after = Files();
  for (const std::string& source : kSources) {
    EXPECT_EQ(after[source], before.at(source)) << what << ": " << source << " changed";
  }
  for (const auto& [path, bytes] : after) {
    auto was = before.find(path);
    if (was != before.end() && was->second == bytes) continue;
    auto finished = good.find(path);
    if (finished == good.end()) {
      ADD_FAILURE() << what << ": wrote " << path << ", which a good run does not";
    } else {
      EXPECT_TRUE(finished->second.starts_with(bytes))
          << what << ": " << path << " lost what was written before the failure";
    }
  }
}

/// A kind of fault, failing one call or every call from it on. Each is a test of its
/// own, so that the test runner can run them side by side.
struct FaultKind {
  const char* name;
  HostError error;
  bool persistent;
};

void PrintTo(const FaultKind& fault, std::ostream* out) { *out << fault.name; }

const FaultKind kFaultKinds[] = {
    {"DiskFullOnce", HostError::kFull, false},
    {"DeniedOnce", HostError::kDenied, false},
    {"IoErrorOnce", HostError::kOther, false},
    {"MissingOnce", HostError::kMissing, false},
    {"MissingFolderOnce", HostError::kMissingFolder, false},
    {"DiskFullFromThenOn", HostError::kFull, true},
    {"DeniedFromThenOn", HostError::kDenied, true},
    {"IoErrorFromThenOn", HostError::kOther, true},
    {"MissingFromThenOn", HostError::kMissing, true},
    {"MissingFolderFromThenOn", HostError::kMissingFolder, true},
};

class WholeRunFaults : public ::testing::TestWithParam<FaultKind> {};

TEST_P(WholeRunFaults, EveryHostCallFailedInTurn) {
  const HostError err = GetParam().error;
  const bool persistent = GetParam().persistent;
  ScratchDir dir;
  ResetBoard();
  const Tree before = Files();
  const BoardRun good = RunBoard();
  ASSERT_EQ(good.status, 0) << good.screen;
  const Tree good_files = Files();
  ASSERT_EQ(good_files.count("c/pcb/gen/$vestra/dir1"), 1u);
  ASSERT_EQ(good_files.count("c/pcb/gen/$vestra/dir2"), 1u);

  // Missing names and folders only come from calls that take a path.
  const std::set<std::string> path_calls = {"Stat",   "StatLink",      "ListDirectory", "Open",
                                            "Remove", "MakeDirectory", "LockFolder"};
  long runs = 0;
  for (size_t n = 1; n <= good.calls.size(); ++n) {
    const std::string& call = good.calls[n - 1];
    if ((err == HostError::kMissing || err == HostError::kMissingFolder) &&
        path_calls.count(call) == 0)
      continue;
    ResetBoard();
    const HostFault fault{static_cast<long>(n), err, persistent};
    BoardRun run = RunBoard(fault);
    ++runs;
    const std::string what = "call " + std::to_string(n) + " (" + call + ") failing with " +
                             std::to_string(static_cast<int>(err)) +
                             (persistent ? " from then on" : " once");
    if (n > good.calls.size() - kLockReleases) {
      // The last calls let go of the locks on the listings' folder and on the working
      // folder, when every file is written and closed: a failed release loses
      // nothing, and the process's end lets go of the lock anyway.
      EXPECT_EQ(call, "Close");
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(Files(), good_files) << what;
      continue;
    }
    CheckFailedRun(run, fault, before, good_files, good, what);
  }
  RecordProperty("host_calls", static_cast<int>(good.calls.size()));
  RecordProperty("failed_runs", static_cast<int>(runs));
}

INSTANTIATE_TEST_SUITE_P(WholeRunFaults, WholeRunFaults, ::testing::ValuesIn(kFaultKinds),
                         [](const ::testing::TestParamInfo<FaultKind>& tested) {
                           return std::string(tested.param.name);
                         });

// The board makes the run use every kind of host call it has, so that the faults above
// fail each kind; a host that ignores case has no folder listed.
TEST(WholeRunFaultsBoard, MakesTheRunUseEveryKindOfHostCall) {
  ScratchDir dir;
  ResetBoard();
  const BoardRun good = RunBoard();
  ASSERT_EQ(good.status, 0) << good.screen;
  std::set<std::string> every_call = {
      "LockFolder", "Stat",     "ListDirectory", "Open",   "Read",          "ReadAt", "Write",
      "CopyRange",  "Truncate", "Close",         "Remove", "MakeDirectory", "Reserve"};
  if (testing::TestPlatform().files().NamesIgnoreCase()) every_call.erase("ListDirectory");
  EXPECT_EQ(std::set<std::string>(good.calls.begin(), good.calls.end()), every_call);
}

}  // namespace
}  // namespace vestra
