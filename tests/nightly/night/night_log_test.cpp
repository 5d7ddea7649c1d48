// The transaction log as boards really leave it: a last record still being written or
// never ended, LF line ends, a queued log changed after part of it was posted, a log
// that begins with one posted before, a folder that may not be listed.

#include <gtest/gtest.h>

#include "nightly/logs/chunks.h"
#include "nightly/logs/near_name.h"
#include "nightly/night_fixture.h"
#include "nightly/plan/check.h"
#include "support/faulty_host_files.h"

namespace vestra {
namespace {

using namespace std::chrono_literals;
using testing::ByHand;
using testing::CrLf;
using testing::kLogPath;
using testing::NightBoard;
using testing::NightLog;

const std::string kQueue = "/board/vestra.nightly/queue";
const std::string kRefused = "/board/vestra.nightly/refused";
const std::string kArchive = "/board/vestra.nightly/archive";
const std::string kTail = "(D),ANN,07-05-89,09:12,A101.ZIP,1,2";

NightSettings NoWaits() {
  NightSettings settings;
  settings.look_again = 0ms;
  settings.writer_wait = 0ms;
  return settings;
}

int QuickNight(NightBoard& board, HostFiles& host) {
  return board.Night(host, testing::kNightArgs, NoWaits());
}
int QuickNight(NightBoard& board) { return QuickNight(board, board.files); }

bool Says(const NightBoard& board, const std::string& text) {
  return board.report.find(text) != std::string::npos;
}

/// Every file of the board but the night log, which every night appends to.
std::map<std::string, std::string> AllButNightLog(const NightBoard& board) {
  std::map<std::string, std::string> files = board.files.Files();
  files.erase("/board/vestra.nightly/night.log");
  return files;
}

TEST(NightLog, ALastRecordWithoutLineEndWaitsInPlaceForOneNight) {
  NightBoard by_hand;
  const std::string whole = NightLog(3, 1);
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {whole + kTail + ",OK\r\n"});

  NightBoard board;
  std::vector<std::string> before = board.Listings();
  board.PutLog(whole + kTail);
  EXPECT_EQ(QuickNight(board), 0) << board.report;
  EXPECT_TRUE(Says(board, "C:\\PCB\\MAIN\\DOWNLOAD.TXT: its last record has no line end yet"))
      << board.report;
  EXPECT_EQ(board.files.Files().at(kLogPath), whole + kTail);
  EXPECT_TRUE(board.FilesUnder(kQueue).empty());
  EXPECT_EQ(board.Listings(), before);

  // The board ends the record by the next night: the log is taken and posted whole.
  board.PutLog(whole + kTail + ",OK\r\n");
  EXPECT_EQ(QuickNight(board), 0) << board.report;
  EXPECT_EQ(board.Listings(), states.back());
  EXPECT_EQ(board.files.Files().count("/board/vestra.nightly/unfinished"), 0u);
}

TEST(NightLog, ARecordStillUnfinishedTheNightAfterIsSetAsideAndTheOthersPosted) {
  NightBoard by_hand;
  const std::string whole = NightLog(3, 1);
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {whole});

  NightBoard board;
  board.PutLog(whole + kTail);
  ASSERT_EQ(QuickNight(board), 0) << board.report;
  EXPECT_EQ(QuickNight(board), night_status::kUnfinishedRecord) << board.report;
  EXPECT_TRUE(Says(board, "has had no line end since the night before")) << board.report;
  EXPECT_EQ(board.Listings(), states.back());
  EXPECT_EQ(board.files.Files().count(kLogPath), 0u);
  std::map<std::string, std::string> archive = board.FilesUnder(kArchive);
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive.begin()->second, whole);
  EXPECT_EQ(
      board.FilesUnder(kRefused),
      (std::map<std::string, std::string>{{archive.begin()->first + ".unfinished-record", kTail}}));
  EXPECT_TRUE(
      Says(board, "Stopped: the last record of " + archive.begin()->first + " was never ended"))
      << board.report;
}

// The board writes on after the first look: a log that changed is a new wait, not a
// second night of the same one.
TEST(NightLog, ALogThatChangedSinceTheNightBeforeWaitsAgain) {
  NightBoard board;
  const std::string whole = NightLog(3, 1);
  board.PutLog(whole + kTail);
  ASSERT_EQ(QuickNight(board), 0) << board.report;
  board.PutLog(whole + kTail + ",OK\r\n" + kTail);
  EXPECT_EQ(QuickNight(board), 0) << board.report;
  EXPECT_TRUE(Says(board, "has no line end yet")) << board.report;
  EXPECT_TRUE(board.FilesUnder(kQueue).empty());
}

/// A board that ends the record while the night waits to look again.
class BoardEndsTheRecord : public FaultyHostFiles {
 public:
  BoardEndsTheRecord(fuzzing::MemoryHostFiles& files, std::string ended)
      : FaultyHostFiles(files), files_(files), ended_(std::move(ended)) {}
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    if (path == kLogPath && ++opens_ == 2) files_.AddFile(kLogPath, ended_);
    return FaultyHostFiles::Open(path, mode, handle);
  }

 private:
  fuzzing::MemoryHostFiles& files_;
  std::string ended_;
  int opens_ = 0;
};

TEST(NightLog, ARecordEndedWhileTheNightWaitsIsTakenThatNight) {
  NightBoard board;
  const std::string ended = NightLog(3, 1) + kTail + ",OK\r\n";
  board.PutLog(NightLog(3, 1) + kTail);
  BoardEndsTheRecord host(board.files, ended);
  EXPECT_EQ(QuickNight(board, host), 0) << board.report;
  EXPECT_FALSE(Says(board, "line end")) << board.report;
  std::map<std::string, std::string> archive = board.FilesUnder(kArchive);
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive.begin()->second, ended);
}

// An earlier version queued such a log and waited for ever; nobody can end it there.
TEST(NightLog, ALogQueuedUnfinishedIsPostedWithoutItsTailAtOnce) {
  NightBoard by_hand;
  const std::string whole = NightLog(600, 2);
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {whole});
  NightBoard board;
  board.files.AddFile(kQueue + "/19890701-040000-01-download.txt", whole + kTail);
  EXPECT_EQ(QuickNight(board), night_status::kUnfinishedRecord) << board.report;
  EXPECT_EQ(board.Listings(), states.back());
  EXPECT_EQ(board.FilesUnder(kRefused).at("19890701-040000-01-download.txt.unfinished-record"),
            kTail);
  EXPECT_EQ(board.FilesUnder(kArchive).at("19890701-040000-01-download.txt"), whole);
}

TEST(NightLog, ALogWithLfLineEndsIsRefusedWholeAndTheQueueGoesOn) {
  NightBoard by_hand;
  const std::string later = NightLog(20, 4);
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {later});
  NightBoard board;
  std::string lf = NightLog(20, 3);
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  board.PutLog(lf);
  board.files.AddFile(kQueue + "/19991231-000000-01-later.txt", later);
  EXPECT_EQ(QuickNight(board), night_status::kLfLineEnds) << board.report;
  EXPECT_TRUE(Says(board, "19890708-213005-01-download.txt: its lines end with a LF alone"))
      << board.report;
  EXPECT_TRUE(Says(board,
                   "Convert its line ends to CR LF and put it back in "
                   "vestra.nightly/queue."))
      << board.report;
  EXPECT_EQ(board.FilesUnder(kRefused),
            (std::map<std::string, std::string>{{"19890708-213005-01-download.txt", lf}}));
  EXPECT_EQ(board.Listings(), states.back());
  EXPECT_EQ(board.FilesUnder(kArchive).count("19991231-000000-01-later.txt"), 1u);
}

// The first chunk is posted and the second fails on a record cut short; the sysop then
// mends the log in the queue.
TEST(NightLog, AQueuedLogMendedBeforeItsPlaceIsNotPostedOn) {
  const std::string good = NightLog(550, 6);
  const std::string broken = good + "(D),BEN,1\r\n";
  const std::string mended_end = good + "(D),BEN,1,2,A101.ZIP,3,4,5\r\n";
  NightBoard by_hand;
  const std::string next = NightLog(5, 9);
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {mended_end, next});
  struct Case {
    const char* name;
    std::string mended;
    int status;
  };
  std::string mended_start = mended_end;
  mended_start.replace(mended_start.find("USER"), 4, "USRE");
  const Case cases[] = {
      {"mended after the place", mended_end, 0},
      {"mended before the place", mended_start, night_status::kQueuedLogChanged},
      {"cut before the place", good.substr(0, 100), night_status::kQueuedLogChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NightBoard board;
    board.PutLog(broken);
    ASSERT_EQ(QuickNight(board), 62) << board.report;
    std::map<std::string, std::string> queue = board.FilesUnder(kQueue);
    ASSERT_EQ(queue.size(), 1u);
    board.files.AddFile(kQueue + "/" + queue.begin()->first, c.mended);
    board.PutLog(next);
    std::map<std::string, std::string> before = AllButNightLog(board);
    EXPECT_EQ(QuickNight(board), c.status) << board.report;
    if (c.status == 0) {
      EXPECT_EQ(board.Listings(), states.back()) << board.report;
      continue;
    }
    EXPECT_EQ(AllButNightLog(board), before);
    EXPECT_TRUE(Says(board, "Stopped: vestra.nightly/queue/" + queue.begin()->first +
                                " no longer begins with the "))
        << board.report;
    EXPECT_TRUE(Says(board, "500 records are posted already; nothing was changed."))
        << board.report;
  }
}

// A night of an earlier version kept no sum with its place: the place is taken on trust.
TEST(NightLog, APlaceKeptWithoutASumIsPostedOn) {
  const std::string log = NightLog(700, 8);
  NightBoard by_hand;
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {log});
  NightBoard board;
  const size_t first = ChunkAt(log, 0).end;
  board.files.AddFile(kQueue + "/19890701-040000-01-download.txt", log);
  board.files.AddFile(
      "/board/vestra.nightly/progress/19890701-040000-01-download.txt",
      "vestra-nightly progress 1\nat " + std::to_string(first) + "\nchunks 1\nrecords 500\nend\n");
  // The listings as the first chunk left them.
  for (size_t i = 0; i < testing::kListingPaths.size(); ++i) {
    board.files.AddFile(testing::kListingPaths[i], states[1][i]);
  }
  EXPECT_EQ(QuickNight(board), 0) << board.report;
  EXPECT_TRUE(Says(board, "chunk 2 posted, records 501 to 700.")) << board.report;
  EXPECT_EQ(board.Listings(), states.back());
}

TEST(NightLog, ALogThatBeginsWithAnArchivedLogIsPostedFromWhereThatLogEnds) {
  const std::string first = NightLog(40, 5);
  const std::string added = NightLog(30, 6);
  NightBoard by_hand;
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {first, added});
  NightBoard board;
  board.PutLog(first);
  ASSERT_EQ(QuickNight(board), 0) << board.report;
  board.PutLog(first + added);
  EXPECT_EQ(QuickNight(board), 0) << board.report;
  EXPECT_EQ(board.Listings(), states.back());
  EXPECT_TRUE(Says(board,
                   "19890708-213005-02-download.txt: begins with the whole of "
                   "vestra.nightly/archive/19890708-213005-01-download.txt, posted "
                   "before; posted from where that log ends, byte " +
                       std::to_string(first.size()) + "."))
      << board.report;
  EXPECT_TRUE(Says(board, "chunk 1 posted, records 1 to 30.")) << board.report;
}

/// A host where the log's folder may be searched but not listed.
class UnlistableLogFolder : public FaultyHostFiles {
 public:
  using FaultyHostFiles::FaultyHostFiles;
  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    if (path == "/board/c/pcb/main") return HostError::kDenied;
    return FaultyHostFiles::ListDirectory(path, names);
  }
};

// The board path spells the log in capitals; the folder holds it in small letters,
// which only a listing of the folder finds.
TEST(NightLog, AFolderThatCannotBeListedIsNoProofThatThereIsNoLog) {
  NightBoard board;
  board.PutLog(NightLog(5, 1));
  UnlistableLogFolder host(board.files);
  EXPECT_EQ(QuickNight(board, host), code::kAccessDenied) << board.report;
  EXPECT_TRUE(Says(board,
                   "Stopped: cannot read the folder /board/c/pcb/main of the transaction "
                   "log C:\\PCB\\MAIN\\DOWNLOAD.TXT: access denied."))
      << board.report;
  EXPECT_FALSE(Says(board, "No new transaction log")) << board.report;
  EXPECT_EQ(board.files.Files().at(kLogPath), NightLog(5, 1));
}

TEST(NearName, IsAtMostTwoLettersAwayCaseAside) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::optional<std::string> near;
  };
  const Case cases[] = {
      {"DOWNLAOD.TXT", {"DIR1", "DOWNLOAD.TXT"}, "DOWNLOAD.TXT"},
      {"downlaod.txt", {"DOWNLOAD.TXT"}, "DOWNLOAD.TXT"},
      {"DOWNLOD.TXT", {"download.txt"}, "download.txt"},
      {"DWNLOD.TXT", {"DOWNLOAD.TXT"}, "DOWNLOAD.TXT"},
      {"DWNLD.TXT", {"DOWNLOAD.TXT"}, std::nullopt},
      {"UPLOAD.TXT", {"DOWNLOAD.TXT"}, std::nullopt},
      {"DOWNLOAD.TXT", {"DOWNLOAD.TX1", "DOWNLOAD.TXT2"}, "DOWNLOAD.TX1"},
      {"LOG", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NearName(c.name, c.names), c.near);
  }
}

// A log path mistyped names no file while the board's log stands beside it: the night
// and the check name the near file; the check calls it a problem while no log was ever
// taken from that path, a warning once one was.
TEST(NightLog, AMistypedLogPathNamesTheNearFileBesideIt) {
  const std::vector<std::string> args = {"c:\\pcb\\vestra.cfg", "C:\\PCB\\MAIN\\DOWNLAOD.TXT"};
  const std::string said = "no C:\\PCB\\MAIN\\DOWNLAOD.TXT; the folder holds download.txt";
  NightBoard board;
  board.PutLog(NightLog(3, 1));
  std::string report;
  EXPECT_EQ(RunCheck(args, board.PlatformOn(board.files), {}, report), night_status::kFound);
  EXPECT_NE(report.find("problem: " + said), std::string::npos) << report;
  // The night looks first, as the check does, and changes nothing.
  EXPECT_EQ(board.Night(board.files, args), code::kFileNotFound);
  EXPECT_TRUE(Says(board, "problem: " + said)) << board.report;
  EXPECT_EQ(board.files.Files().at(kLogPath), NightLog(3, 1));

  board.files.AddFile(kArchive + "/19890707-213005-01-DOWNLAOD.TXT", NightLog(2, 5));
  report.clear();
  EXPECT_EQ(RunCheck(args, board.PlatformOn(board.files), {}, report), night_status::kDone);
  EXPECT_NE(report.find("warning: " + said), std::string::npos) << report;
  EXPECT_EQ(board.Night(board.files, args), night_status::kDone);
  EXPECT_TRUE(Says(board, "No new transaction log: " + said)) << board.report;
}

}  // namespace
}  // namespace vestra
