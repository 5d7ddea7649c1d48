// A night stopped at every host call in turn, as a kill or a power cut would stop it, and
// a night whose host fails each call in turn: the listings are always whole, the log is
// never lost, and the next night ends as an uninterrupted night would have, in the
// listings and in VESTRA.LOG and VESTRA.ERR alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "nightly/backups/backups.h"
#include "nightly/commit/journal.h"
#include "nightly/night_fixture.h"
#include "nightly/plan/check.h"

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
  // The night that finished the stopped one belongs to it: one backup, of the board
  // before the stopped night, and closed.
  std::set<std::string> backups;
  for (const auto& [name, bytes] : board.FilesUnder("/board/vestra.nightly/backups")) {
    EXPECT_EQ(name.find(".unfinished"), std::string::npos) << name;
    EXPECT_EQ(name.find("/OPEN"), std::string::npos) << name;
    backups.insert(name.substr(0, name.find('/')));
    if (name.find("/LISTINGS") == std::string::npos && name.find("/INSTALL") == std::string::npos) {
      const std::vector<std::string>& before = States().front();
      EXPECT_NE(std::find(before.begin(), before.end(), bytes), before.end()) << name;
    }
  }
  EXPECT_EQ(backups.size(), 1u) << board.report;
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

/// A fresh board whose night was stopped at the call, and the call it stopped at; no
/// board once the night makes fewer calls than that.
std::unique_ptr<NightBoard> StoppedAt(long stop, std::string& last_call) {
  std::unique_ptr<NightBoard> board = FreshBoard();
  FaultyHostFiles faulty(board->files);
  faulty.StopAt(stop);
  try {
    board->Night(faulty);
  } catch (const HostStopped&) {
  }
  if (!faulty.stopped()) return nullptr;
  last_call = faulty.log().back();
  return board;
}

/// The calls of a night are shared among this many tests, each taking every slice-th
/// call, so that the test runner can run them side by side. A night that makes fewer
/// calls than a slice's next one has gone through without a fault, and ends the slice.
constexpr long kSlices = 6;

/// The calls a slice stops or fails: slice + 1, slice + 1 + kSlices, ...
long FirstCall(long slice) { return slice + 1; }

/// Stops a fresh board's night at each call of the slice in turn and hands the board to
/// check; the first call after which check failed is named, and ends the slice.
template <typename Check>
void ForEachStop(long slice, const std::string& what, Check check) {
  for (long stop = FirstCall(slice);; stop += kSlices) {
    SCOPED_TRACE(what + " at call " + std::to_string(stop));
    std::string last_call;
    std::unique_ptr<NightBoard> stopped = StoppedAt(stop, last_call);
    if (!stopped) break;
    check(*stopped);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << what << " at " << last_call;
      return;
    }
  }
}

class NightStoppedAt : public ::testing::TestWithParam<long> {};

TEST_P(NightStoppedAt, AnyCallIsFinishedByTheNextNight) {
  ASSERT_EQ(States().size(), 3u);
  if (GetParam() == 0) {
    std::unique_ptr<NightBoard> uninterrupted = FreshBoard();
    ASSERT_EQ(uninterrupted->Night(), 0) << uninterrupted->report;
    ASSERT_EQ(uninterrupted->OwnFiles(), ByHandBoard().OwnFiles());
  }
  ForEachStop(GetParam(), "the night stopped", [](NightBoard& board) {
    ExpectEachListingWhole(board);
    EXPECT_EQ(CopiesOfTheLog(board), 1);
    ExpectTheNextNightCompletes(board);
  });
}

INSTANTIATE_TEST_SUITE_P(NightFaults, NightStoppedAt, ::testing::Range(0L, kSlices));

// A night stopped at any call, then a restore: the board is back as before the night,
// and no listing, which nobody touched, is taken for one changed since.
class RestoreAfterNightStoppedAt : public ::testing::TestWithParam<long> {};

TEST_P(RestoreAfterNightStoppedAt, PutsBackTheBoardBeforeTheNightAndNamesNoListing) {
  const std::map<std::string, std::string> own_before = FreshBoard()->OwnFiles();
  ForEachStop(GetParam(), "the night stopped", [&](NightBoard& board) {
    const int status = board.Night(board.files, {"--restore"});
    EXPECT_EQ(board.Listings(), States().front()) << board.report;
    // Stopped before its backup was whole, the night changed no listing.
    if (status == code::kFileNotFound) return;
    EXPECT_EQ(status, 0) << board.report;
    EXPECT_EQ(board.OwnFiles(), own_before) << board.report;
    EXPECT_NE(board.report.find("No listing was changed since that night."), std::string::npos)
        << board.report;
  });
}

INSTANTIATE_TEST_SUITE_P(NightFaults, RestoreAfterNightStoppedAt, ::testing::Range(0L, kSlices));

// The power goes at any call: what had not reached the disk is lost. The night writes
// its copies, its journal and every name it makes out to the disk before it relies on
// them, so the next night still finishes the work, and the log is posted once.
class PowerCutAt : public ::testing::TestWithParam<long> {};

TEST_P(PowerCutAt, AnyCallIsFinishedByTheNextNight) {
  ForEachStop(GetParam(), "the power went", [](NightBoard& board) {
    board.files.PowerCut();
    ExpectEachListingWhole(board);
    EXPECT_GE(CopiesOfTheLog(board), 1);
    ExpectTheNextNightCompletes(board);
  });
}

INSTANTIATE_TEST_SUITE_P(NightFaults, PowerCutAt, ::testing::Range(0L, kSlices));

// A night stopped once its chunk's journal is on the disk: the next night finishes that
// chunk, and its totals count it, so that the two nights together report every record
// once.
TEST(NightFaults, TheChunkAJournalCommitsCountsInTheNextNightsTotals) {
  int journaled = 0;
  for (long stop = 1;; ++stop) {
    std::string last_call;
    std::unique_ptr<NightBoard> stopped = StoppedAt(stop, last_call);
    if (!stopped) break;
    NightBoard& board = *stopped;
    std::map<std::string, std::string> files = board.files.Files();
    if (files.count("/board/vestra.nightly/journal") == 0) continue;
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    ++journaled;
    // The check counts the journal's chunk as posted, as the next night will.
    JournalRead journal = DecodeJournal(files.at("/board/vestra.nightly/journal"));
    ASSERT_EQ(journal.state, JournalState::kWhole);
    std::string checked;
    RunCheck(testing::kNightArgs, board.PlatformOn(board.files), {}, checked);
    const long left = 620 - journal.journal.done.records;
    EXPECT_NE(checked.find(": " + std::to_string(left) + " records to post, in " +
                           (left == 0 ? "0 chunks." : "1 chunk.")),
              std::string::npos)
        << checked;
    long posted_before = 0;
    for (const auto& [name, bytes] : board.FilesUnder("/board/vestra.nightly/queue")) {
      auto progress = files.find("/board/vestra.nightly/progress/" + name);
      if (progress != files.end()) posted_before = DecodeProgress(progress->second)->records;
    }
    ASSERT_EQ(board.Night(), 0) << board.report;
    EXPECT_NE(board.report.find("records posted: " + std::to_string(620 - posted_before) + "."),
              std::string::npos)
        << board.report;
  }
  EXPECT_GT(journaled, 0);
}

struct Fault {
  const char* name;
  HostError error;
  bool persistent;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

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
    // A journal left in place is work committed: the report says so, and what is left.
    if (board.files.Files().count("/board/vestra.nightly/journal") == 1) {
      EXPECT_NE(board.report.find("is committed (vestra.nightly/journal is on the disk); in "
                                  "place: "),
                std::string::npos)
          << board.report;
      EXPECT_NE(board.report.find("the next night finishes it before anything else"),
                std::string::npos)
          << board.report;
    }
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
