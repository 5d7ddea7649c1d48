// A night stopped at every host call in turn, as a kill or a power cut would stop it, and
// a night whose host fails each call in turn: the listings are always whole, the log is
// never lost, and the next night ends as an uninterrupted night would have, in the
// listings and in VESTRA.LOG and VESTRA.ERR alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "nightly/backups.h"
#include "nightly/night_fixture.h"

namespace vestra {
namespace {

using testing::ByHand;
using testing::kLogPath;
using testing::NightBoard;
using testing::NightLog;

/// A log of two chunks, so that a night can stop between them.
const std::string& TwoChunkLog() {
  static const std::string log = NightLog(620, 4);
  return log;
}

/// A board whose run log and error file are there already, the error file ending with an
/// end mark that appending cuts off first.
void PutOwnFiles(NightBoard& board) {
  board.files.AddFile("/board/VESTRA.LOG",
                      testing::CrLf({"Run date 07-07-1989, Run time 20:00:00"}));
  board.files.AddFile("/board/VESTRA.ERR",
                      testing::CrLf({"Not found Error occurred on 07-07-1989 at 20:00:00",
                                     "  OLD not found in dirs"}) +
                          "\x1A" + std::string(40, 'x'));
}

/// VESTRA by hand on each chunk, every copy put in place after each run: the board it
/// leaves, and the listings as they were, after the first chunk and after the second.
struct ByHandReference {
  ByHandReference() {
    PutOwnFiles(board);
    states = ByHand(board, {TwoChunkLog()});
  }
  NightBoard board;
  std::vector<std::vector<std::string>> states;
};

const ByHandReference& Reference() {
  static const ByHandReference* reference = new ByHandReference;
  return *reference;
}

const std::vector<std::vector<std::string>>& States() { return Reference().states; }
const NightBoard& ByHandBoard() { return Reference().board; }

/// A board for a night: its own files as by hand had them before the first run.
std::unique_ptr<NightBoard> FreshBoard() {
  auto board = std::make_unique<NightBoard>();
  PutOwnFiles(*board);
  board->PutLog(TwoChunkLog());
  return board;
}

/// How many of the places a log may be in hold its bytes: its own place, the queue, the
/// archive and the refused logs.
int CopiesOfTheLog(const NightBoard& board) {
  int copies = 0;
  std::map<std::string, std::string> all = board.files.Files();
  if (all.count(kLogPath) != 0 && all[kLogPath] == TwoChunkLog()) ++copies;
  for (const char* folder : {"queue", "archive", "refused"}) {
    for (const auto& [name, bytes] :
         board.FilesUnder(std::string("/board/vestra.nightly/") + folder)) {
      if (bytes == TwoChunkLog()) ++copies;
    }
  }
  return copies;
}

bool IsAState(const std::string& bytes) {
  for (const auto& state : States()) {
    if (std::find(state.begin(), state.end(), bytes) != state.end()) return true;
  }
  return false;
}

/// Every backup in place names in its LISTINGS only listings that it holds whole, and
/// the report names no other backup.
void ExpectBackupsWhole(const NightBoard& board) {
  const std::string backups = "/board/vestra.nightly/backups";
  std::map<std::string, std::map<std::string, std::string>> folders;
  for (const auto& [name, bytes] : board.FilesUnder(backups)) {
    folders[name.substr(0, name.find('/'))][name.substr(name.find('/') + 1)] = bytes;
  }
  for (const auto& [folder, files] : folders) {
    if (folder.find(".unfinished") != std::string::npos) continue;
    SCOPED_TRACE(folder);
    ASSERT_EQ(files.count("LISTINGS"), 1u);
    std::optional<BackupIndex> index = DecodeBackupIndex(files.at("LISTINGS"));
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->listings.size(), 3u);
    for (const BackedUp& listing : index->listings) {
      ASSERT_EQ(files.count(listing.file), 1u) << listing.file;
      EXPECT_TRUE(IsAState(files.at(listing.file))) << listing.file;
    }
  }
  const std::string named = "Listings as they were before this night: vestra.nightly/backups/";
  if (size_t at = board.report.find(named); at != std::string::npos) {
    at += named.size();
    std::string folder = board.report.substr(at, board.report.find('\n', at) - at);
    EXPECT_EQ(folders.count(folder), 1u) << board.report;
    EXPECT_EQ(folder.find(".unfinished"), std::string::npos) << board.report;
  }
}

/// The next night, on a host that does not fail, ends as if nothing had happened.
void ExpectTheNextNightCompletes(NightBoard& board) {
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.Listings(), States().back()) << board.report;
  EXPECT_EQ(board.OwnFiles(), ByHandBoard().OwnFiles()) << board.report;
  int archived = 0;
  for (const auto& [name, bytes] : board.FilesUnder("/board/vestra.nightly/archive")) {
    if (bytes == TwoChunkLog()) ++archived;
  }
  EXPECT_EQ(archived, 1);
  EXPECT_TRUE(board.FilesUnder("/board/vestra.nightly/queue").empty());
  ExpectBackupsWhole(board);
  for (const auto& [name, bytes] : board.FilesUnder("/board/vestra.nightly/backups")) {
    EXPECT_EQ(name.find(".unfinished"), std::string::npos) << name;
  }
}

void ExpectEachListingWhole(const NightBoard& board) {
  ExpectBackupsWhole(board);
  std::vector<std::string> listings = board.Listings();
  for (size_t i = 0; i < listings.size(); ++i) {
    bool whole = false;
    for (const auto& state : States()) whole = whole || listings[i] == state[i];
    EXPECT_TRUE(whole) << "listing " << i << " is neither as before the night nor as after a chunk";
  }
}

/// The calls of a night are shared among this many tests, each taking every slice-th
/// call, so that the test runner can run them side by side. A night that makes fewer
/// calls than a slice's next one has gone through without a fault, and ends the slice.
constexpr long kSlices = 6;

/// The calls a slice stops or fails: slice + 1, slice + 1 + kSlices, ...
long FirstCall(long slice) { return slice + 1; }

class NightStoppedAt : public ::testing::TestWithParam<long> {};

TEST_P(NightStoppedAt, AnyCallIsFinishedByTheNextNight) {
  ASSERT_EQ(States().size(), 3u);
  if (GetParam() == 0) {
    std::unique_ptr<NightBoard> uninterrupted = FreshBoard();
    ASSERT_EQ(uninterrupted->Night(), 0) << uninterrupted->report;
    ASSERT_EQ(uninterrupted->OwnFiles(), ByHandBoard().OwnFiles());
  }
  for (long stop = FirstCall(GetParam());; stop += kSlices) {
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    std::unique_ptr<NightBoard> fresh = FreshBoard();
    NightBoard& board = *fresh;
    FaultyHostFiles faulty(board.files);
    faulty.StopAt(stop);
    try {
      board.Night(faulty);
    } catch (const HostStopped&) {
    }
    if (!faulty.stopped()) break;
    ExpectEachListingWhole(board);
    EXPECT_EQ(CopiesOfTheLog(board), 1);
    ExpectTheNextNightCompletes(board);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "the night stopped at " << faulty.log().back();
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NightFaults, NightStoppedAt, ::testing::Range(0L, kSlices));

// The power goes at any call: what had not reached the disk is lost. The night writes
// its copies, its journal and every name it makes out to the disk before it relies on
// them, so the next night still finishes the work, and the log is posted once.
class PowerCutAt : public ::testing::TestWithParam<long> {};

TEST_P(PowerCutAt, AnyCallIsFinishedByTheNextNight) {
  for (long stop = FirstCall(GetParam());; stop += kSlices) {
    SCOPED_TRACE("power cut at call " + std::to_string(stop));
    std::unique_ptr<NightBoard> fresh = FreshBoard();
    NightBoard& board = *fresh;
    FaultyHostFiles faulty(board.files);
    faulty.StopAt(stop);
    try {
      board.Night(faulty);
    } catch (const HostStopped&) {
    }
    if (!faulty.stopped()) break;
    board.files.PowerCut();
    ExpectEachListingWhole(board);
    EXPECT_GE(CopiesOfTheLog(board), 1);
    ExpectTheNextNightCompletes(board);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "the power went at " << faulty.log().back();
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NightFaults, PowerCutAt, ::testing::Range(0L, kSlices));

struct Fault {
  const char* name;
  HostError error;
  bool persistent;
};

// A full disk stays full; an I/O error or a denied access may come once.
const Fault kFaults[] = {{"DiskFullOnce", HostError::kFull, false},
                         {"DiskFullFromThenOn", HostError::kFull, true},
                         {"IoErrorOnce", HostError::kOther, false},
                         {"DeniedOnce", HostError::kDenied, false}};

class CallFailedInTurn : public ::testing::TestWithParam<std::tuple<Fault, long>> {};

TEST_P(CallFailedInTurn, LeavesTheListingsWholeAndTheLogKept) {
  const auto& [fault, slice] = GetParam();
  for (long fail = FirstCall(slice);; fail += kSlices) {
    SCOPED_TRACE("call " + std::to_string(fail) + " failed: " + fault.name);
    std::unique_ptr<NightBoard> fresh = FreshBoard();
    NightBoard& board = *fresh;
    // A log of an earlier night: no failure may take it from the archive.
    const std::string earlier = "/board/vestra.nightly/archive/19890707-213005-01-download.txt";
    board.files.AddFile(earlier, NightLog(3, 9));
    FaultyHostFiles faulty(board.files);
    faulty.FailAt(fail, fault.error, fault.persistent);
    board.Night(faulty);
    if (faulty.calls() < fail) break;
    ExpectEachListingWhole(board);
    EXPECT_EQ(CopiesOfTheLog(board), 1) << board.report;
    EXPECT_EQ(board.files.Files()[earlier], NightLog(3, 9));
    ExpectTheNextNightCompletes(board);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "the failed call was " << faulty.log()[static_cast<size_t>(fail - 1)];
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NightFaults, CallFailedInTurn,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Range(0L, kSlices)),
                         [](const ::testing::TestParamInfo<std::tuple<Fault, long>>& tested) {
                           return std::string(std::get<0>(tested.param).name) + "Slice" +
                                  std::to_string(std::get<1>(tested.param));
                         });

}  // namespace
}  // namespace vestra
