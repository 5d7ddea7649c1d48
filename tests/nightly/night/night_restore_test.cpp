// Nights 1, 2 and 3, then a restore of a backup, then a night: every listing, VESTRA.LOG
// and VESTRA.ERR end as after the three nights uninterrupted, also when the restore is
// stopped at any call.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "nightly/backups/backups.h"
#include "nightly/night_fixture.h"
#include "nightly/store/statuses.h"
#include "support/faulty_host_files.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::NightBoard;
using testing::NightLog;

const std::vector<std::string>& Logs() {
  static const std::vector<std::string> logs = {NightLog(620, 11), NightLog(300, 12),
                                                NightLog(520, 13)};
  return logs;
}

/// A board after the first nights nights, its error file ending with an end mark before
/// the first, which that night's first run cuts off.
std::unique_ptr<NightBoard> AfterNights(size_t nights, NightSettings settings = {}) {
  auto board = std::make_unique<NightBoard>();
  board->files.AddFile(
      "/board/VESTRA.ERR",
      CrLf({"Not found Error occurred on 07-07-1989 at 20:00:00"}) + "\x1A" + std::string(30, 'x'));
  for (size_t night = 0; night < nights; ++night) {
    board->PutLog(Logs()[night]);
    EXPECT_EQ(board->Night(board->files, testing::kNightArgs, settings), 0) << board->report;
  }
  return board;
}

struct BoardState {
  std::vector<std::string> listings;
  std::map<std::string, std::string> own;
  friend bool operator==(const BoardState&, const BoardState&) = default;
};

BoardState StateOf(const NightBoard& board) {
  return BoardState{board.Listings(), board.OwnFiles()};
}

const std::vector<BoardState>& StatesAfterNights() {
  static const std::vector<BoardState> states = [] {
    std::vector<BoardState> made;
    for (size_t nights = 0; nights <= 3; ++nights) made.push_back(StateOf(*AfterNights(nights)));
    return made;
  }();
  return states;
}

std::vector<std::string> Restore(const std::string& backup) {
  if (backup.empty()) return {"--restore"};
  return {"--restore", backup};
}

TEST(Restore, PutsTheBoardBackAsBeforeTheBackupsNightAndTheNextNightPostsAgain) {
  struct Case {
    std::string backup;
    /// The nights before that backup's night.
    size_t before;
    const char* queued;
  };
  const Case cases[] = {
      {"19890708-213005-01", 0,
       "19890708-213005-01-download.txt, 19890708-213005-02-download.txt, "
       "19890708-213005-03-download.txt"},
      {"19890708-213005-02", 1, "19890708-213005-02-download.txt, 19890708-213005-03-download.txt"},
      {"", 2, "19890708-213005-03-download.txt"},  // the newest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup.empty() ? "the newest" : c.backup);
    std::unique_ptr<NightBoard> board = AfterNights(3);
    ASSERT_EQ(board->Night(board->files, Restore(c.backup)), 0) << board->report;
    EXPECT_EQ(StateOf(*board), StatesAfterNights()[c.before]) << board->report;
    // Each listing is as the last night left it: none is named as changed since.
    EXPECT_NE(board->report.find("No listing was changed since that night."), std::string::npos)
        << board->report;
    EXPECT_NE(board->report.find(std::string("Back in the queue, to be posted again by the next "
                                             "night: ") +
                                 c.queued + ".\n"),
              std::string::npos)
        << board->report;
    EXPECT_NE(board->report.find("Restore ended with status 0.\n"), std::string::npos);

    ASSERT_EQ(board->Night(), 0) << board->report;
    EXPECT_EQ(StateOf(*board), StatesAfterNights()[3]) << board->report;
    EXPECT_TRUE(board->FilesUnder("/board/vestra.nightly/queue").empty());
  }
}

/// VESTRA.LOG and VESTRA.ERR as a reader of the whole history sees them: every copy
/// moved into the logs folder, oldest first, then the file itself.
std::map<std::string, std::string> WholeRunLogs(const NightBoard& board) {
  std::map<std::string, std::string> whole;
  const std::map<std::string, std::string> moved = board.FilesUnder("/board/vestra.nightly/logs");
  const std::map<std::string, std::string> own = board.OwnFiles();
  for (const std::string name : {"VESTRA.LOG", "VESTRA.ERR"}) {
    for (const auto& [file, bytes] : moved) {
      if (file.ends_with("-" + name)) whole[name] += bytes;
    }
    if (own.count(name) != 0) whole[name] += own.at(name);
  }
  return whole;
}

// With a small limit, nights move VESTRA.LOG and VESTRA.ERR aside. A restore puts back
// the files as they were before the backup's night from the first copy moved since, and
// removes the copies moved since, so that the board is as after the nights before,
// logs folder and all. The next night posts the logs undone in one night, which moves
// the files aside at other points than the nights did one by one: what is compared
// then is the whole history of each file, its moved copies and the file itself.
TEST(Restore, PutsBackTheRunLogsANightSinceMovedAside) {
  struct Case {
    long rotate_kb;
    std::string backup;
    size_t before;
    /// What the report says of the files put back.
    const char* said;
  };
  // At 10 KB the first and the third night move both files aside; at 14 KB the second.
  const Case cases[] = {
      {10, "19890708-213005-01", 0,
       "  VESTRA.LOG: none, as before that night\n"
       "  VESTRA.ERR: its 83 bytes of before that night, from "
       "vestra.nightly/logs/19890708-213005-01-VESTRA.ERR\n"
       "  vestra.nightly/logs/19890708-213005-01-VESTRA.ERR: removed, moved there since\n"
       "  vestra.nightly/logs/19890708-213005-01-VESTRA.LOG: removed, moved there since\n"
       "  vestra.nightly/logs/19890708-213005-02-VESTRA.ERR: removed, moved there since\n"
       "  vestra.nightly/logs/19890708-213005-02-VESTRA.LOG: removed, moved there since\n"},
      {10, "19890708-213005-02", 1,
       "  VESTRA.LOG: none, as before that night\n"
       "  VESTRA.ERR: none, as before that night\n"
       "  vestra.nightly/logs/19890708-213005-02-VESTRA.ERR: removed, moved there since\n"
       "  vestra.nightly/logs/19890708-213005-02-VESTRA.LOG: removed, moved there since\n"},
      {14, "19890708-213005-01", 0,
       "  VESTRA.LOG: none, as before that night\n"
       "  VESTRA.ERR: its 83 bytes of before that night, from "
       "vestra.nightly/logs/19890708-213005-01-VESTRA.ERR\n"
       "  vestra.nightly/logs/19890708-213005-01-VESTRA.ERR: removed, moved there since\n"
       "  vestra.nightly/logs/19890708-213005-01-VESTRA.LOG: removed, moved there since\n"},
      {14, "19890708-213005-02", 1,
       "  VESTRA.LOG: its 11460 bytes of before that night, from "
       "vestra.nightly/logs/19890708-213005-01-VESTRA.LOG\n"
       "  VESTRA.ERR: its 11603 bytes of before that night, from "
       "vestra.nightly/logs/19890708-213005-01-VESTRA.ERR\n"
       "  vestra.nightly/logs/19890708-213005-01-VESTRA.ERR: removed, moved there since\n"
       "  vestra.nightly/logs/19890708-213005-01-VESTRA.LOG: removed, moved there since\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rotate_kb) + " KB, " + c.backup);
    NightSettings settings;
    settings.rotate_kb = c.rotate_kb;
    std::vector<std::unique_ptr<NightBoard>> chain;
    for (size_t nights = 0; nights <= 3; ++nights) chain.push_back(AfterNights(nights, settings));
    ASSERT_FALSE(chain[3]->FilesUnder("/board/vestra.nightly/logs").empty());
    NightBoard& board = *chain[3];
    ASSERT_EQ(board.Night(board.files, Restore(c.backup), settings), 0) << board.report;
    EXPECT_NE(board.report.find(std::string("03-dir3)\n") + c.said + "Back in the queue"),
              std::string::npos)
        << board.report;
    const NightBoard& before = *chain[c.before];
    EXPECT_EQ(StateOf(board), StateOf(before)) << board.report;
    EXPECT_EQ(board.FilesUnder("/board/vestra.nightly/logs"),
              before.FilesUnder("/board/vestra.nightly/logs"));

    ASSERT_EQ(board.Night(board.files, testing::kNightArgs, settings), 0) << board.report;
    std::unique_ptr<NightBoard> uninterrupted = AfterNights(3);
    EXPECT_EQ(board.Listings(), uninterrupted->Listings());
    EXPECT_EQ(WholeRunLogs(board), uninterrupted->OwnFiles());
  }
}

// A log posted in part before the backup's night goes back to where it was then.
// A night that finishes what a stopped night began belongs to that night: one backup, of
// the board before the stopped night, which a restore puts back, also when only one
// backup is kept.
/// The one log a stopped night left queued, mended by the sysop to bytes.
void MendQueuedLog(NightBoard& board, const std::string& bytes) {
  std::map<std::string, std::string> queue = board.FilesUnder("/board/vestra.nightly/queue");
  ASSERT_EQ(queue.size(), 1u);
  board.files.AddFile("/board/vestra.nightly/queue/" + queue.begin()->first, bytes);
}

/// A line put in by hand at the top of the second listing: a restore's dry run names it
/// as the only line the night did not put there.
void ExpectOnlyAHandLineNamed(NightBoard& board) {
  const std::string hand = "HAND.ZIP      1000  01-04-27  Put in by hand";
  board.files.AddFile(testing::kListingPaths[1], testing::CrLf({hand}) + board.Listings()[1]);
  ASSERT_EQ(board.Night(board.files, {"--restore", "--dry-run"}), 0) << board.report;
  EXPECT_NE(board.report.find("the night did not put there:\n    " + hand + "\n"),
            std::string::npos)
      << board.report;
  EXPECT_EQ(board.report.find("| D/L"), std::string::npos) << board.report;
}

TEST(Restore, ANightThatFinishesAStoppedNightTakesNoBackupOfItsOwn) {
  NightSettings keep_one;
  keep_one.keep_nights = 1;
  NightBoard board;
  const BoardState before = StateOf(board);
  // The second chunk is a record cut short: the first night posts the first chunk only.
  board.PutLog(NightLog(500, 21) + "(D),BEN,1\r\n");
  ASSERT_EQ(board.Night(board.files, testing::kNightArgs, keep_one), 62) << board.report;
  MendQueuedLog(board, NightLog(500, 21) + NightLog(20, 22));
  ASSERT_EQ(board.Night(board.files, testing::kNightArgs, keep_one), 0) << board.report;
  EXPECT_NE(board.report.find("The night of the backup vestra.nightly/backups/19890708-213005-01 "
                              "was stopped before its end; this night finishes it"),
            std::string::npos)
      << board.report;
  EXPECT_NE(board.report.find("chunk 2 posted, records 501 to 520."), std::string::npos)
      << board.report;
  BoardState after_second = StateOf(board);
  std::set<std::string> backups;
  for (const auto& [name, bytes] : board.FilesUnder("/board/vestra.nightly/backups")) {
    backups.insert(name.substr(0, name.find('/')));
    EXPECT_EQ(name.find("/OPEN"), std::string::npos) << "a night come to its end is closed";
  }
  EXPECT_EQ(backups, std::set<std::string>{"19890708-213005-01"});

  ASSERT_EQ(board.Night(board.files, Restore("")), 0) << board.report;
  EXPECT_EQ(StateOf(board), before);
  EXPECT_TRUE(board.FilesUnder("/board/vestra.nightly/progress").empty()) << board.report;
  for (const char* left : {"restore.log", "restore.err"}) {
    EXPECT_EQ(board.files.Files().count(std::string("/board/vestra.nightly/") + left), 0u) << left;
  }
  ASSERT_EQ(board.Night(board.files, testing::kNightArgs, keep_one), 0) << board.report;
  EXPECT_EQ(StateOf(board), after_second);
}

// The lines a night added are told at its last chunk, or at its end: a stopped night
// whose log is mended to end where it stopped leaves the next night no chunk to post,
// and a restore after a hand edit still names only the sysop's line.
TEST(Restore, TheNightThatFinishesAStoppedNightTellsTheLinesItAdded) {
  NightBoard board;
  board.PutLog(NightLog(500, 21) + "(D),BEN,1\r\n");
  ASSERT_EQ(board.Night(), 62) << board.report;
  MendQueuedLog(board, NightLog(500, 21));
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.report.find("posted, records"), std::string::npos) << board.report;
  ExpectOnlyAHandLineNamed(board);
  EXPECT_EQ(board.report.find("and 1 more"), std::string::npos) << board.report;
}

// A night stopped after some chunks leaves what it installed last in INSTALLS, on top of
// INSTALLED: a restore names no listing nobody touched, and the night that finishes it
// leaves INSTALLED whole and no INSTALLS.
TEST(Restore, ANightStoppedAfterSomeChunksTellsWhatItInstalledLast) {
  NightBoard board;
  board.PutLog(NightLog(1200, 21) + "(D),BEN,1\r\n");
  ASSERT_EQ(board.Night(), 62) << board.report;
  ASSERT_NE(board.report.find("chunk 2 posted"), std::string::npos) << board.report;
  const std::string folder = "/board/vestra.nightly/backups/19890708-213005-01/";
  EXPECT_EQ(board.files.Files().count(folder + NightBackups::kInstalls), 1u);
  ASSERT_EQ(board.Night(board.files, {"--restore", "--dry-run"}), 0) << board.report;
  EXPECT_EQ(board.report.find("kept as"), std::string::npos) << board.report;

  MendQueuedLog(board, NightLog(1200, 21) + NightLog(300, 22));
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.files.Files().count(folder + NightBackups::kInstalls), 0u);
  ASSERT_EQ(board.Night(board.files, {"--restore", "--dry-run"}), 0) << board.report;
  EXPECT_EQ(board.report.find("kept as"), std::string::npos) << board.report;
}

/// The INSTALLED of the backup folder as an earlier version wrote it: every sum byte by
/// byte, the listings holding what the night installed, the backup what was there before.
void WriteAsAnEarlierVersion(NightBoard& board, const std::string& folder) {
  const std::string path = folder + "/" + NightBackups::kInstalled;
  std::optional<std::vector<Installed>> installed = DecodeInstalled(board.files.Files().at(path));
  ASSERT_TRUE(installed.has_value());
  std::string text = "vestra-nightly installed 1\n";
  for (Installed& record : *installed) {
    const size_t number = static_cast<size_t>(std::stoi(record.file.substr(0, 2)));
    const std::string now = board.files.Files().at(testing::kListingPaths[number - 1]);
    const std::string before = board.files.Files().at(folder + "/" + record.file);
    const auto put = [&](const char* label, uint64_t value) {
      const std::string number_text = std::to_string(value);
      text +=
          std::string(label) + " " + std::to_string(number_text.size()) + ":" + number_text + "\n";
    };
    text += "listing " + std::to_string(record.file.size()) + ":" + record.file + "\n";
    put("size", now.size());
    put("sum", SumOfBytes(now));
    put("was-size", before.size());
    put("was-sum", SumOfBytes(before));
    text += "added 0\n";
  }
  board.files.AddFile(path, text + "end\n");
}

// A night stopped under an earlier version is finished by this one, which sums what it
// installs its own way: a restore then names no listing nobody touched, and a hand edit
// by its own line only.
TEST(Restore, ANightStoppedUnderAnEarlierVersionIsFinishedAndRestoredAsItsOwn) {
  for (bool chunk_left : {true, false}) {
    SCOPED_TRACE(chunk_left ? "a chunk left to post" : "nothing left to post");
    NightBoard board;
    board.PutLog(NightLog(500, 21) + "(D),BEN,1\r\n");
    ASSERT_EQ(board.Night(), 62) << board.report;
    WriteAsAnEarlierVersion(board, "/board/vestra.nightly/backups/19890708-213005-01");
    MendQueuedLog(board, NightLog(500, 21) + (chunk_left ? NightLog(20, 22) : ""));
    ASSERT_EQ(board.Night(), 0) << board.report;
    ASSERT_EQ(board.Night(board.files, {"--restore", "--dry-run"}), 0) << board.report;
    EXPECT_EQ(board.report.find("kept as"), std::string::npos) << board.report;

    ExpectOnlyAHandLineNamed(board);
  }
}

/// The board after nights 1 and 2, then a hand edit of the first listing: a new entry and
/// 22 lines of the sysop's, and one line of it changed.
struct EditedSince {
  explicit EditedSince(NightSettings settings = {}) : board(AfterNights(2, settings)) {
    std::string first = board->Listings()[0];
    first = testing::CrLf({"HAND.ZIP      1000  01-04-27  Put in by hand \x82t\x82"}) + first;
    for (int i = 0; i < 22; ++i) {
      first += testing::CrLf({"                               | added line " + std::to_string(i)});
    }
    board->files.AddFile(testing::kListingPaths[0], first);
    edited = first;
  }
  std::unique_ptr<NightBoard> board;
  std::string edited;
};

// A listing changed since the night is never lost: its bytes are kept whole and named,
// with the lines the night did not put there; one nobody touched is not named. The dry
// run says the same and changes nothing.
TEST(Restore, KeepsAListingChangedSinceTheNightWholeAndNamesIt) {
  EditedSince since;
  NightBoard& board = *since.board;
  const std::map<std::string, std::string> before = board.files.Files();
  ASSERT_EQ(board.Night(board.files, {"--restore", "--dry-run"}), 0) << board.report;
  EXPECT_EQ(board.files.Files(), before) << "a dry run changes nothing";
  const std::string dry = board.report;

  ASSERT_EQ(board.Night(board.files, Restore("")), 0) << board.report;
  EXPECT_EQ(StateOf(board), StatesAfterNights()[1]) << board.report;
  const std::map<std::string, std::string> kept =
      board.FilesUnder("/board/vestra.nightly/edited/19890708-213005-01");
  ASSERT_EQ(kept.size(), 2u) << board.report;
  EXPECT_EQ(kept.at("01-dir1"), since.edited);
  std::optional<KeptAside> list = DecodeKeptAside(kept.at("LISTINGS"));
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (KeptAside{"19890708-213005-02", {{"01-dir1", "c:\\pcb\\gen\\dir1"}}}));

  for (const std::string* report : std::vector<const std::string*>{&dry, &board.report}) {
    SCOPED_TRACE(report == &dry ? "dry run" : "restore");
    const std::string named = "kept as vestra.nightly/edited/";
    size_t at = report->find(named);
    ASSERT_NE(at, std::string::npos) << *report;
    EXPECT_EQ(report->find("the listing c:\\pcb\\gen\\dir2, kept"), std::string::npos);
    EXPECT_EQ(report->find("the listing upload\\dir3, kept"), std::string::npos);
    std::string lines = "    HAND.ZIP      1000  01-04-27  Put in by hand \u00e9t\u00e9\n";
    for (int i = 0; i < 19; ++i) {
      lines += "                                   | added line " + std::to_string(i) + "\n";
    }
    lines += "    and 3 more\n";
    EXPECT_NE(report->find(lines), std::string::npos) << *report;
  }
  EXPECT_NE(dry.find("A dry run, which changed nothing"), std::string::npos) << dry;
  EXPECT_NE(board.report.find("kept as vestra.nightly/edited/19890708-213005-01/01-dir1; the "
                              "lines it holds that the night did not put there:"),
            std::string::npos)
      << board.report;
}

// The kept copies go with the backup they were restored from; a backup of an earlier
// version, which kept nothing of what its night installed, is put back as before.
TEST(Restore, KeptCopiesArePrunedWithTheirBackupAndAnOlderBackupIsPutBackAsBefore) {
  NightSettings keep_one;
  keep_one.keep_nights = 1;
  EditedSince since(keep_one);
  NightBoard& board = *since.board;
  ASSERT_EQ(board.Night(board.files, Restore("")), 0) << board.report;
  ASSERT_EQ(board.FilesUnder("/board/vestra.nightly/edited").size(), 2u) << board.report;
  board.PutLog(Logs()[2]);
  ASSERT_EQ(board.Night(board.files, testing::kNightArgs, keep_one), 0) << board.report;
  EXPECT_TRUE(board.FilesUnder("/board/vestra.nightly/edited").empty()) << board.report;
  EXPECT_NE(board.report.find("Edited listings kept by restores, pruned with their backups: 1."),
            std::string::npos)
      << board.report;

  EditedSince older;
  for (const auto& [name, bytes] : older.board->FilesUnder("/board/vestra.nightly/backups")) {
    if (name.ends_with("/INSTALLED"))
      older.board->files.Remove("/board/vestra.nightly/backups/" + name);
  }
  ASSERT_EQ(older.board->Night(older.board->files, Restore("")), 0) << older.board->report;
  EXPECT_EQ(StateOf(*older.board), StatesAfterNights()[1]);
  EXPECT_TRUE(older.board->FilesUnder("/board/vestra.nightly/edited").empty());
  EXPECT_NE(older.board->report.find("The backups are of an earlier version"), std::string::npos)
      << older.board->report;
}

// A journal damaged on the disk stops every night, which changes nothing; a restore of
// the newest backup puts back all it was about.
TEST(Restore, PutsBackWhatADamagedJournalWasAbout) {
  std::unique_ptr<NightBoard> board = AfterNights(2);
  board->files.AddFile("/board/vestra.nightly/journal",
                       "vestra-nightly journal 2\nsize 30\ncrc32 7\nlog 3:abc\nat 1\nchunks 1\n");
  board->PutLog(Logs()[2]);
  std::map<std::string, std::string> before = board->files.Files();
  for (int night = 0; night < 2; ++night) {
    EXPECT_EQ(board->Night(), code::kDeviceIoError) << board->report;
    EXPECT_NE(board->report.find("the journal vestra.nightly/journal is cut short"),
              std::string::npos)
        << board->report;
    std::map<std::string, std::string> after = board->files.Files();
    after.erase("/board/vestra.nightly/night.log");
    before.erase("/board/vestra.nightly/night.log");
    EXPECT_EQ(after, before);
  }
  ASSERT_EQ(board->Night(board->files, Restore("")), 0) << board->report;
  EXPECT_EQ(StateOf(*board), StatesAfterNights()[1]);
  ASSERT_EQ(board->Night(), 0) << board->report;
  EXPECT_EQ(StateOf(*board), StatesAfterNights()[3]) << board->report;
}

TEST(Restore, ABackupThatIsNotThereChangesNothing) {
  for (const std::string& name : {std::string("19890708-213005-09"), std::string("../archive"),
                                  std::string("19890708-213005-01/../../queue")}) {
    SCOPED_TRACE(name);
    std::unique_ptr<NightBoard> board = AfterNights(2);
    std::map<std::string, std::string> before = board->files.Files();
    EXPECT_EQ(board->Night(board->files, Restore(name)), code::kFileNotFound) << board->report;
    EXPECT_NE(board->report.find("there is no whole backup named " + name), std::string::npos)
        << board->report;
    std::map<std::string, std::string> after = board->files.Files();
    after.erase("/board/vestra.nightly/night.log");
    before.erase("/board/vestra.nightly/night.log");
    EXPECT_EQ(after, before);
  }
}

/// The board's files, as a night or a VESTRA run of another working folder holds the
/// lock of one folder: for good, or until it is waited for.
class OneFolderHeld : public FaultyHostFiles {
 public:
  OneFolderHeld(HostFiles& inner, std::string held, bool lets_go_when_waited_for = false)
      : FaultyHostFiles(inner), held_(std::move(held)), lets_go_(lets_go_when_waited_for) {}
  HostError LockFolder(const std::string& path, int* handle) override {
    if (path == held_) return HostError::kLocked;
    return FaultyHostFiles::LockFolder(path, handle);
  }
  HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                              int* handle) override {
    if (path == held_ && lets_go_) {
      held_.clear();
      return FaultyHostFiles::LockFolder(path, handle);
    }
    if (path == held_) {
      std::this_thread::sleep_for(most);
      return HostError::kLocked;
    }
    return FaultyHostFiles::LockFolderWaiting(path, most, handle);
  }

 private:
  std::string held_;
  bool lets_go_;
};

// Two nodes started together: the later night waits for the other's listing folder,
// says whom it waited for, and posts; past the wait it ends 70 having changed nothing.
TEST(ListingWait, ANightWaitsForAListingsFolderHeldByAnotherWorkingFolder) {
  NightSettings settings;
  {
    NightBoard board;
    board.PutLog(NightLog(5, 1));
    OneFolderHeld host(board.files, "/board/c/pcb/gen", true);
    EXPECT_EQ(board.Night(host, testing::kNightArgs, settings), night_status::kDone)
        << board.report;
    EXPECT_NE(board.report.find("Waited 0 seconds for another night or a VESTRA run working on "
                                "the listings in /board/c/pcb/gen.\n"),
              std::string::npos)
        << board.report;
    EXPECT_NE(board.report.find("records posted: 5."), std::string::npos) << board.report;
  }
  NightBoard board;
  board.PutLog(NightLog(5, 1));
  const std::map<std::string, std::string> before = board.files.Files();
  OneFolderHeld host(board.files, "/board/c/pcb/gen");
  settings.listing_wait = std::chrono::seconds(1);
  EXPECT_EQ(board.Night(host, testing::kNightArgs, settings), night_status::kLocked);
  EXPECT_EQ(board.report.substr(board.report.find('\n') + 1),
            "Another night or a VESTRA run is working on the listings in /board/c/pcb/gen; this "
            "night waited 1 second for it; this night changed nothing.\n"
            "Night ended with status 70.\n");
  EXPECT_EQ(board.files.Files(), before);
}

// The backup names listings in two folders besides the working folder; a restore holds
// both before it changes anything.
TEST(Restore, AListingsFolderHeldElsewhereEndsWith70AndTouchesNothing) {
  for (const std::string& held : {std::string("/board/c/pcb/gen"), std::string("upload")}) {
    SCOPED_TRACE(held);
    std::unique_ptr<NightBoard> board = AfterNights(3);
    const std::map<std::string, std::string> before = board->files.Files();
    OneFolderHeld host(board->files, held);
    NightSettings no_wait;
    no_wait.listing_wait = std::chrono::seconds(0);
    EXPECT_EQ(board->Night(host, Restore("19890708-213005-02"), no_wait), night_status::kLocked);
    EXPECT_EQ(board->report.substr(board->report.find('\n') + 1),
              "Another night or a VESTRA run is working on the listings in " + held +
                  "; this restore changed nothing.\nRestore ended with status 70.\n");
    EXPECT_EQ(board->files.Files(), before);
  }
}

TEST(Restore, WithoutAnyNightBeforeChangesNothing) {
  NightBoard board;
  std::map<std::string, std::string> before = board.files.Files();
  EXPECT_EQ(board.Night(board.files, Restore("")), code::kFileNotFound) << board.report;
  EXPECT_NE(board.report.find("there is no backup in vestra.nightly/backups"), std::string::npos);
  EXPECT_EQ(board.files.Files(), before);
}

// Also when the night of the backup and a night since moved the run logs aside.
TEST(Restore, ARestoreStoppedAtAnyCallIsFinishedByTheNextNight) {
  for (long rotate_kb : {1024L, 14L}) {
    NightSettings settings;
    settings.rotate_kb = rotate_kb;
    for (bool power_cut : {false, true}) {
      for (long stop = 1;; ++stop) {
        SCOPED_TRACE(std::to_string(rotate_kb) + " KB, " +
                     (power_cut ? "power cut at call " : "stopped at call ") +
                     std::to_string(stop));
        std::unique_ptr<NightBoard> board = AfterNights(3, settings);
        FaultyHostFiles faulty(board->files);
        faulty.StopAt(stop);
        try {
          board->Night(faulty, Restore("19890708-213005-02"), settings);
        } catch (const HostStopped&) {
        }
        if (!faulty.stopped()) break;
        if (power_cut) board->files.PowerCut();
        std::vector<std::string> listings = board->Listings();
        for (size_t i = 0; i < listings.size(); ++i) {
          EXPECT_TRUE(listings[i] == StatesAfterNights()[3].listings[i] ||
                      listings[i] == StatesAfterNights()[1].listings[i])
              << "listing " << i << " is neither as after the third night nor as after the first";
        }
        ASSERT_EQ(board->Night(board->files, testing::kNightArgs, settings), 0) << board->report;
        EXPECT_EQ(board->Listings(), StatesAfterNights()[3].listings) << board->report;
        EXPECT_EQ(WholeRunLogs(*board), StatesAfterNights()[3].own) << board->report;
        if (::testing::Test::HasFailure()) {
          ADD_FAILURE() << "the restore stopped at " << faulty.log().back();
          return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vestra
