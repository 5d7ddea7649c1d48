// vestra-nightly --check on a board held in memory: each way a set-up goes wrong is
// found and named, the status says whether a night would run clean, and the look
// changes nothing.

#include "nightly/plan/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "nightly/commit/journal.h"
#include "nightly/logs/check_log.h"
#include "nightly/logs/chunks.h"
#include "nightly/logs/log_look.h"
#include "nightly/night_fixture.h"
#include "support/faulty_host_files.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::kListingPaths;
using testing::kLogPath;
using testing::NightBoard;
using testing::NightLog;

/// Every name may be written and is the user's own, unless the test says otherwise; and
/// no file is a link or held open by another program, unless it says so.
struct Rights {
  std::set<std::string> refused;
  std::set<std::string> foreign;
  std::string held_open;
  /// A name that is a symbolic link, and the file it names ("" for none: it dangles).
  std::string link;
  std::string link_to;
  CheckRights Of() const {
    return CheckRights{[this](const std::string& path) {
      const bool refuse = refused.count(path) > 0;
      const bool other = foreign.count(path) > 0;
      return HostRights{true, true, !refuse, !other, !other};
    }};
  }
};

/// The board as another process or another disk makes it: a folder whose lock another
/// run holds, a log on another file system than the working folder.
class OtherHost : public FaultyHostFiles {
 public:
  using FaultyHostFiles::FaultyHostFiles;
  std::string locked_folder;
  std::string other_volume;
  std::string held_open;
  std::string link;
  std::string link_to;

  HostError LockFolder(const std::string& path, int* handle) override {
    if (path == locked_folder) return HostError::kLocked;
    return FaultyHostFiles::LockFolder(path, handle);
  }
  HostError Stat(const std::string& path, HostStat* out) override {
    if (!link.empty() && path == link) {
      if (link_to.empty()) return HostError::kMissing;
      return FaultyHostFiles::Stat(link_to, out);
    }
    HostError error = FaultyHostFiles::Stat(path, out);
    if (error == HostError::kNone && path == other_volume) out->identity.volume += 1;
    return error;
  }
  HostError StatLink(const std::string& path, HostStat* out) override {
    HostError error = FaultyHostFiles::StatLink(path, out);
    if (path == link) out->is_link = true;
    return path == link ? HostError::kNone : error;
  }
  HostError RealPath(const std::string& path, std::string* real) override {
    if (!link.empty() && path == link) {
      *real = link_to;
      return link_to.empty() ? HostError::kMissing : HostError::kNone;
    }
    return FaultyHostFiles::RealPath(path, real);
  }
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override {
    *held = path == held_open ? HeldOpen::kYes : HeldOpen::kNo;
    return HostError::kNone;
  }
};

struct Checked {
  int status;
  std::string report;
};

Checked CheckOn(NightBoard& board, HostFiles& host, const Rights& rights = {},
                std::vector<std::string> args = testing::kNightArgs) {
  Checked checked{0, ""};
  checked.status = RunCheck(args, board.PlatformOn(host), rights.Of(), checked.report);
  return checked;
}

Checked CheckOn(NightBoard& board, const Rights& rights = {}) {
  OtherHost host(board.files);
  host.held_open = rights.held_open;
  host.link = rights.link;
  host.link_to = rights.link_to;
  return CheckOn(board, host, rights);
}

/// A listing of one entry line a name, each with a line under it.
std::string ListingOf(const std::vector<std::string>& names) {
  std::vector<std::string> lines{"  Files"};
  for (const std::string& name : names) {
    lines.push_back(name + std::string(14 - std::min<size_t>(name.size(), 13), ' ') +
                    "1234  07-01-89  A file");
    lines.push_back(std::string(31, ' ') + "| of skill");
  }
  return CrLf(lines);
}

struct BoardSetUp {
  const char* name;
  std::function<void(NightBoard&, Rights&)> make;
  int status;
  /// A line of the report, whole.
  std::string finding;
};

/// dir1 with a line that names a file where no pass takes it for an entry.
BoardSetUp LineNeverTaken(const char* name, const std::string& line, const std::string& shown,
                          const std::string& why) {
  return BoardSetUp{name,
                    [line](NightBoard& b, Rights&) {
                      b.files.AddFile(kListingPaths[0], ListingOf({"A100.ZIP", line, "A102.ZIP"}));
                    },
                    0,
                    "warning: c:\\pcb\\gen\\dir1: line 4 (" + shown +
                        ") names a file, but the posting never takes it for an entry (" + why +
                        "): its downloads go to VESTRA.ERR as not found; write the name in "
                        "capitals from the line's first column."};
}

const std::string kUnfinishedLog = NightLog(3, 1) + "(D),A,1,2,A100.ZIP,3,4,5";

const std::string kArchive = "/board/vestra.nightly/archive/20261201-043000-01-download.txt";

const std::vector<BoardSetUp> kSetUps = {
    {"config missing", [](NightBoard& b, Rights&) { b.files.Remove("/board/c/pcb/vestra.cfg"); }, 1,
     "problem: the config file C:\\PCB\\VESTRA.CFG is not found (no file "
     "/board/c/pcb/VESTRA.CFG): a night ends with 53."},
    {"config walk ends early",
     [](NightBoard& b, Rights&) {
       b.files.AddFile("/board/c/pcb/vestra.cfg",
                       CrLf({"c:\\pcb\\gen\\dir1", "", "c:\\pcb\\gen\\dir2", " upload\\dir3"}));
     },
     1,
     "problem: C:\\PCB\\VESTRA.CFG line 2: the list of listings ends at this empty line, and a "
     "night never posts c:\\pcb\\gen\\dir2,  upload\\dir3; a night ends with 84, changing "
     "nothing; remove the line or its leading blanks."},
    {"listing missing", [](NightBoard& b, Rights&) { b.files.Remove(kListingPaths[1]); }, 1,
     "problem: the listing c:\\pcb\\gen\\dir2 is not found (no file /board/c/pcb/gen/dir2): a "
     "night ends with 53."},
    {"listing is a folder",
     [](NightBoard& b, Rights&) {
       b.files.Remove(kListingPaths[2]);
       b.files.MakeDirectory(kListingPaths[2]);
     },
     1,
     "problem: the listing upload\\dir3 (upload/dir3) is a folder: a night ends with 75; "
     "name the listing's file in the config file."},
    {"copies' folder is a file",
     [](NightBoard& b, Rights&) { b.files.AddFile("/board/upload/$vestra", "x"); }, 1,
     "problem: upload/$vestra is a file: VESTRA makes the copy of upload\\dir3 in a "
     "folder of that name, so a night ends with 76; remove it."},
    {"log folder missing",
     [](NightBoard& b, Rights&) {
       b.files.Remove(kLogPath);
       b.files.RemoveFolder("/board/c/pcb/main");
     },
     1,
     "problem: the folder of the transaction log C:\\PCB\\MAIN\\DOWNLOAD.TXT is not found (error "
     "code 76): a night ends with 76; check the path and the drive settings."},
    {"log missing beside its folder", [](NightBoard& b, Rights&) { b.files.Remove(kLogPath); }, 0,
     "warning: no transaction log at C:\\PCB\\MAIN\\DOWNLOAD.TXT (/board/c/pcb/main/DOWNLOAD.TXT), "
     "while its folder is there: a night posts nothing new; if the board writes its log "
     "elsewhere, name that path."},
    {"log taken by an earlier night",
     [](NightBoard& b, Rights&) {
       b.files.Remove(kLogPath);
       b.files.AddFile(kArchive, NightLog(3, 1));
     },
     0,
     "  No transaction log at C:\\PCB\\MAIN\\DOWNLOAD.TXT now: an earlier night took it from "
     "/board/c/pcb/main/DOWNLOAD.TXT; a night posts nothing new until the board writes it "
     "again."},
    {"log with LF line ends",
     [](NightBoard& b, Rights&) {
       b.PutLog("(D),A,1,2,A100.ZIP,3,4,5\n(D),A,1,2,A101.ZIP,3,4,5\n");
     },
     1,
     "problem: C:\\PCB\\MAIN\\DOWNLOAD.TXT: its lines end with a LF alone, not with CR LF as the "
     "board writes them (a transfer in text mode leaves a file so): a night posts none of it, "
     "refuses it whole to vestra.nightly/refused and ends with 82; convert its line ends to CR "
     "LF before the night (once refused, put it back in vestra.nightly/queue)."},
    {"log's last record unfinished", [](NightBoard& b, Rights&) { b.PutLog(kUnfinishedLog); }, 0,
     "warning: C:\\PCB\\MAIN\\DOWNLOAD.TXT: its last record has no line end yet (the board may "
     "be writing it): a night looks again after a few seconds and, while it stays so, leaves "
     "the log in its place for the next night, which takes it and sets that record aside if "
     "it is still the same."},
    {"log's last record unfinished since the night before",
     [](NightBoard& b, Rights&) {
       b.PutLog(kUnfinishedLog);
       b.files.AddFile("/board/vestra.nightly/unfinished",
                       EncodeUnfinished({kLogPath, kUnfinishedLog.size(),
                                         SumOf(kSumOfNothing, kUnfinishedLog)}));
     },
     1,
     "problem: C:\\PCB\\MAIN\\DOWNLOAD.TXT: its last record has had no line end since the night "
     "before (vestra.nightly/unfinished says so), so the board stopped in the middle of it: a "
     "night posts the records before it, sets the 24 bytes after its last line end aside in "
     "vestra.nightly/refused and ends with 81; end the record with CR LF before the night if "
     "it should count."},
    {"file names in small letters",
     [](NightBoard& b, Rights&) {
       b.PutLog(CrLf({"(D),ANN,1,2,A101.ZIP,3,4,5", "(D),ANN,1,2,a102.zip,3,4,5",
                      "(U),ANN,1,2,B1o3.ZIP,3,4,5"}));
     },
     0,
     "warning: C:\\PCB\\MAIN\\DOWNLOAD.TXT: 2 records name a file in small letters (the first "
     "a102.zip): the posting compares the bytes of a name with the listings', so their counts "
     "go to VESTRA.ERR as not found every night; have the board write names in capitals."},
    {"log held open by another program", [](NightBoard&, Rights& r) { r.held_open = kLogPath; }, 1,
     "problem: C:\\PCB\\MAIN\\DOWNLOAD.TXT: another program has it open now (the board may hold "
     "its log open): a night waits up to 30 seconds for it to let go, posts only the records "
     "ended by then, keeps the log queued and ends with 80 while it stays open; end the "
     "program that holds it before the night."},
    {"log held open, its last record unfinished since the night before",
     [](NightBoard& b, Rights& r) {
       b.PutLog(kUnfinishedLog);
       b.files.AddFile("/board/vestra.nightly/unfinished",
                       EncodeUnfinished({kLogPath, kUnfinishedLog.size(),
                                         SumOf(kSumOfNothing, kUnfinishedLog)}));
       r.held_open = kLogPath;
     },
     1,
     "  C:\\PCB\\MAIN\\DOWNLOAD.TXT: its last record has no line end; while another program has "
     "it open, a night posts only the records before it.\n"
     "  C:\\PCB\\MAIN\\DOWNLOAD.TXT: 3 records to post, in 1 chunk.\n"
     "problem: C:\\PCB\\MAIN\\DOWNLOAD.TXT: another program has it open now (the board may hold "
     "its log open): a night waits up to 30 seconds for it to let go, posts only the records "
     "ended by then, keeps the log queued and ends with 80 while it stays open; end the "
     "program that holds it before the night."},
    {"log is a link",
     [](NightBoard& b, Rights& r) {
       b.files.AddFile("/board/logs/download.txt", NightLog(3, 1));
       r.link = kLogPath;
       r.link_to = "/board/logs/download.txt";
     },
     0,
     "Transaction log C:\\PCB\\MAIN\\DOWNLOAD.TXT: /board/c/pcb/main/download.txt, a link to "
     "/board/logs/download.txt: a night takes that file and leaves the link in place."},
    {"log is a link that names no file", [](NightBoard&, Rights& r) { r.link = kLogPath; }, 0,
     "warning: no transaction log at C:\\PCB\\MAIN\\DOWNLOAD.TXT: /board/c/pcb/main/download.txt "
     "is a link that names no file: a night posts nothing new; point the link at the board's "
     "log."},
    {"log posted before", [](NightBoard& b, Rights&) { b.files.AddFile(kArchive, NightLog(3, 1)); },
     0,
     "warning: C:\\PCB\\MAIN\\DOWNLOAD.TXT: the same bytes as " + kArchive.substr(7) +
         ", posted before: a night does not post it again and keeps it in "
         "vestra.nightly/refused."},
    {"log is a posted log and more",
     [](NightBoard& b, Rights&) { b.files.AddFile(kArchive, NightLog(2, 1)); }, 0,
     "  C:\\PCB\\MAIN\\DOWNLOAD.TXT: begins with the whole of " + kArchive.substr(7) +
         ", posted before; a night posts it from where that log ends, byte " +
         std::to_string(NightLog(2, 1).size()) +
         ".\n"
         "  C:\\PCB\\MAIN\\DOWNLOAD.TXT: 1 record to post, in 1 chunk."},
    {"log of three chunks", [](NightBoard& b, Rights&) { b.PutLog(NightLog(1234, 1)); }, 0,
     "  C:\\PCB\\MAIN\\DOWNLOAD.TXT: 1234 records to post, in 3 chunks."},
    {"a log waits in the queue",
     [](NightBoard& b, Rights&) {
       b.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt",
                       NightLog(2, 1) + "(D),A");
     },
     1,
     "problem: vestra.nightly/queue/20261201-043000-01-download.txt: its last record has no "
     "line end: a night posts the records before it, sets the 5 bytes after its last line end "
     "aside in vestra.nightly/refused and ends with 81; end the record with CR LF before the "
     "night if it should count."},
    {"a queued log changed before its progress",
     [](NightBoard& b, Rights&) {
       const std::string log = NightLog(600, 2);
       b.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt",
                       "X" + log.substr(1));
       b.files.AddFile(
           "/board/vestra.nightly/progress/20261201-043000-01-download.txt",
           EncodeProgress(Progress{ChunkAt(log, 0).end, 1, 500,
                                   SumOf(kSumOfNothing, log.substr(0, ChunkAt(log, 0).end))}));
     },
     1,
     "problem: vestra.nightly/queue/20261201-043000-01-download.txt no longer begins with the " +
         std::to_string(ChunkAt(NightLog(600, 2), 0).end) +
         " bytes posted from it already: a night stops with 83 before it takes or posts "
         "anything. Put those bytes back as they were (mend only what follows them), or remove "
         "vestra.nightly/progress/20261201-043000-01-download.txt to post the whole log again "
         "(its records posted already are then counted again)."},
    {"a journal an interrupted night left",
     [](NightBoard& b, Rights&) {
       b.files.AddFile("/board/vestra.nightly/journal", EncodeJournal([] {
                         Journal journal;
                         journal.log = "20261201-043000-01-download.txt";
                         journal.done = {10, 2, 1000};
                         return journal;
                       }()));
     },
     0,
     "An interrupted night left vestra.nightly/journal: a night first finishes the install of "
     "chunk 2 of 20261201-043000-01-download.txt."},
    {"a log posted in part",
     [](NightBoard& b, Rights&) {
       const std::string log = NightLog(600, 2);
       b.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt", log);
       b.files.AddFile(
           "/board/vestra.nightly/progress/20261201-043000-01-download.txt",
           EncodeProgress(Progress{ChunkAt(log, 0).end, 1, 500,
                                   SumOf(kSumOfNothing, log.substr(0, ChunkAt(log, 0).end))}));
     },
     0,
     "Queued: 20261201-043000-01-download.txt, posted to chunk 1 (500 records).\n"
     "  vestra.nightly/queue/20261201-043000-01-download.txt: 100 records to post, in 1 chunk."},
    {"a record of fewer than eight items",
     [](NightBoard& b, Rights&) { b.PutLog(NightLog(3, 1) + CrLf({"(D),A,1,2"})); }, 1,
     "problem: C:\\PCB\\MAIN\\DOWNLOAD.TXT: a record ends before its eighth item: VESTRA stops "
     "there, and a night ends with 62 once it has posted the chunks before it; the log waits in "
     "the queue until it is mended."},
    {"a damaged journal",
     [](NightBoard& b, Rights&) { b.files.AddFile("/board/vestra.nightly/journal", "x"); }, 1,
     "problem: vestra.nightly/journal is damaged: a night stops with 57 before anything "
     "else; see the manual, A DAMAGED JOURNAL."},
    {"working folder another user's", [](NightBoard&, Rights& r) { r.foreign.insert("."); }, 1,
     "problem: the working folder belongs to another user than the one running: run the night "
     "as the folder's owner (VESTRA_USER in nightly.conf), so that what it makes stays the "
     "board's."},
    {"working folder refuses new files", [](NightBoard&, Rights& r) { r.refused.insert("."); }, 1,
     "problem: the working folder refuses new files: VESTRA.LOG, VESTRA.ERR and vestra.nightly "
     "are kept there; let the night's user write it."},
    {"copies' folder refuses new files",
     [](NightBoard& b, Rights& r) {
       b.files.MakeDirectory("/board/upload/$vestra");
       r.refused.insert("upload/$vestra");
     },
     1,
     "problem: the copies' folder upload/$vestra refuses new files for the user running: a night "
     "ends with 75; let that user write it."},
    {"config of more than 100 lines",
     [](NightBoard& b, Rights&) {
       b.files.AddFile("/board/c/pcb/vestra.cfg",
                       CrLf(std::vector<std::string>(101, "c:\\pcb\\gen\\dir1")));
     },
     1,
     "problem: the config file C:\\PCB\\VESTRA.CFG cannot be read: a night ends with 9 (it has "
     "more than 100 lines)."},
    {"listing folder refuses new files",
     [](NightBoard&, Rights& r) { r.refused.insert("/board/c/pcb/gen"); }, 1,
     "problem: the listing's folder /board/c/pcb/gen refuses new files for the user running: a "
     "night ends with 75; let that user write it."},
    {"log folder refuses new files",
     [](NightBoard&, Rights& r) { r.refused.insert("/board/c/pcb/main"); }, 1,
     "problem: the transaction log's folder (the night takes the log out of it) "
     "/board/c/pcb/main refuses new files for the user running: a night ends with 75; let that "
     "user write it."},
    {"listing owner the night cannot give",
     [](NightBoard&, Rights& r) { r.foreign.insert("upload/dir3"); }, 1,
     "problem: the listing upload\\dir3 belongs to a user or group the night cannot give its "
     "replacement: a night ends with 75; run the night as the listings' owner."},
    {"a file that no listing holds by its name, where entries share its name before the dot",
     [](NightBoard& b, Rights&) {
       b.files.AddFile(kListingPaths[0], ListingOf({"A100.ZIP", "GAME.ARC", "GAME.ZIP"}));
       b.PutLog(CrLf({"(D),ANN,07-05-89,09:12,GAME.EXE,12345,1180,OK",
                      "(D),ANN,07-05-89,09:12,GAME.ZIP,12345,1180,OK"}));
     },
     0,
     "warning: c:\\pcb\\gen\\dir1: lines 4 (GAME.ARC) and 6 (GAME.ZIP) share the name GAME before "
     "the dot: each gets the counts of its own name, but GAME.EXE, which no listing the night "
     "posts holds by its own name, is looked up by GAME alone: its counts go to line 6 "
     "(GAME.ZIP); list it by its own name."},
    {"a listing with LF line ends",
     [](NightBoard& b, Rights&) {
       b.files.AddFile(kListingPaths[1], "  Files\nB100.ZIP      1234  07-01-89  A file\n");
     },
     1,
     "problem: the listing c:\\pcb\\gen\\dir2 (/board/c/pcb/gen/DIR2): its lines end with a LF "
     "alone, not with CR LF as the board writes them (a Linux editor writes a file so): VESTRA "
     "reads it as one line and finds none of its entries, so a night changes nothing and ends "
     "with 85; convert its line ends to CR LF."},
    LineNeverTaken("a file line in lower case", "a101.zip", "a101.zip",
                   "its first byte is not 0 to 9, A to Z or one of :;<=>?@"),
    LineNeverTaken("a file line led by a tab", "\tA101.ZIP", "A101.ZIP", "it begins with a tab"),
    LineNeverTaken("a file line led by a blank", " A101.ZIP", "A101.ZIP", "it begins with a blank"),
};

TEST(Check, FindsEachWayASetUpGoesWrongAndSaysWhetherANightWouldRunClean) {
  for (const BoardSetUp& set_up : kSetUps) {
    SCOPED_TRACE(set_up.name);
    NightBoard board;
    board.PutLog(NightLog(3, 1));
    Rights rights;
    set_up.make(board, rights);
    Checked checked = CheckOn(board, rights);
    EXPECT_EQ(checked.status, set_up.status) << checked.report;
    EXPECT_NE(checked.report.find("\n" + set_up.finding + "\n"), std::string::npos)
        << checked.report;
  }
}

TEST(Check, ACleanBoardSaysWhatANightWouldDoAndEndsWithZero) {
  NightBoard board;
  board.PutLog(NightLog(700, 1));
  Checked checked = CheckOn(board);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.report,
            "vestra-nightly --check: what a night in this folder would find now\n"
            "Drive C: is /board/c (VESTRA_DRIVE_C).\n"
            "Config file C:\\PCB\\VESTRA.CFG: /board/c/pcb/vestra.cfg.\n"
            "Transaction log C:\\PCB\\MAIN\\DOWNLOAD.TXT: /board/c/pcb/main/download.txt.\n"
            "  C:\\PCB\\MAIN\\DOWNLOAD.TXT: 700 records to post, in 2 chunks.\n"
            "Listing 1: c:\\pcb\\gen\\dir1.\n"
            "  /board/c/pcb/gen/dir1: 42 lines, read in 1 pass.\n"
            "Listing 2: c:\\pcb\\gen\\dir2.\n"
            "  /board/c/pcb/gen/DIR2: 42 lines, read in 1 pass.\n"
            "Listing 3: upload\\dir3.\n"
            "  upload/dir3: 42 lines, read in 1 pass.\n"
            "A night now would:\n"
            "  take C:\\PCB\\MAIN\\DOWNLOAD.TXT into the queue;\n"
            "  post 1 log, 700 records in 2 chunks;\n"
            "  replace 3 listings: c:\\pcb\\gen\\dir1, c:\\pcb\\gen\\dir2, upload\\dir3.\n"
            "Check ended with status 0: 0 problems, 0 warnings.\n");
}

// Lines under an entry that mention files, numbers or dates are descriptions, not file
// lines: only a name, a size and a date laid out as an entry is one.
TEST(Check, DescriptionsAreNotTakenForFileLines) {
  NightBoard board;
  board.PutLog(NightLog(3, 1));
  board.files.AddFile(
      kListingPaths[0],
      CrLf({"  Files of 07-01-89", "A100.ZIP      1234  07-01-89  A game",
            "  Version 2.0, needs GAME.DAT 1234", "  Part 1 of 3  07-01-89",
            "  see README 12 07-01-89X", std::string(31, ' ') + "| U/L - ANN, D/L  3", "", "-----",
            "A101.ZIP      1234  07-01-89  Another"}));
  Checked checked = CheckOn(board);
  EXPECT_EQ(checked.report.find("warning:"), std::string::npos) << checked.report;
}

TEST(Check, ChangesNothingAndLeavesNoLock) {
  NightBoard board;
  board.PutLog(NightLog(700, 1));
  board.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt",
                      NightLog(20, 2));
  board.files.AddFile(kListingPaths[0], ListingOf({"A100.ZIP", "GAME.ARC", "GAME.ZIP"}));
  const std::map<std::string, std::string> before = board.files.Files();
  FaultyHostFiles watched(board.files);
  Checked checked = CheckOn(board, watched);
  EXPECT_EQ(checked.status, 0) << checked.report;
  EXPECT_EQ(board.files.Files(), before);
  const std::set<std::string> looks = {"Stat",  "StatLink",   "ListDirectory",
                                       "Open",  "Read",       "ReadAt",
                                       "Close", "LockFolder", "HeldOpenElsewhere"};
  for (const std::string& call : watched.log()) EXPECT_EQ(looks.count(call), 1u) << call;
  // Every file and lock it opened it let go.
  const std::vector<std::string>& calls = watched.log();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Open") +
                std::count(calls.begin(), calls.end(), "LockFolder"),
            std::count(calls.begin(), calls.end(), "Close"));
  // What it opened, it opened for reading: a night after it finds the same board.
  ASSERT_EQ(board.Night(), 0) << board.report;
}

TEST(Check, ALockHeldNowIsAProblemAndTheLookGoesOn) {
  NightBoard board;
  board.PutLog(NightLog(3, 1));
  FaultyHostFiles locked(board.files);
  locked.FailAt(1, HostError::kLocked);
  Checked checked = CheckOn(board, locked);
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.report.find("problem: another night or a VESTRA run holds the working "
                                "folder now: a night started now would change nothing and end "
                                "with 70; look again once it is done.\n"),
            std::string::npos)
      << checked.report;
  EXPECT_NE(checked.report.find("Listing 3: upload\\dir3."), std::string::npos);
}

TEST(Check, AListingFolderHeldAndALogOnAnotherDiskAreProblems) {
  NightBoard board;
  board.PutLog(NightLog(3, 1));
  OtherHost host(board.files);
  host.locked_folder = "upload";
  host.other_volume = kLogPath;
  Checked checked = CheckOn(board, host);
  EXPECT_EQ(checked.status, 1);
  for (const char* finding :
       {"problem: another run holds the folder of the listing upload\\dir3 (upload) now: a night "
        "started now would change nothing and end with 70; look again once it is done.",
        "problem: the transaction log C:\\PCB\\MAIN\\DOWNLOAD.TXT is on another file system "
        "than the working folder: the night takes it by a rename, which cannot cross, and ends "
        "with 75; run the night from a folder on the log's file system."}) {
    EXPECT_NE(checked.report.find("\n" + std::string(finding) + "\n"), std::string::npos)
        << checked.report;
  }
}

TEST(Check, CannotLookAtAllEndsWithTheCode) {
  NightBoard board;
  FaultyHostFiles broken(board.files);
  broken.FailAt(1, HostError::kOther, true);
  Checked checked = CheckOn(board, broken);
  EXPECT_EQ(checked.status, 57) << checked.report;
  Checked usage = CheckOn(board, board.files, {}, {"c:\\pcb\\vestra.cfg"});
  EXPECT_EQ(usage.status, 2);
}

// A night meets a record cut short only in the run of its chunk, the log's last: the
// check says what it takes and posts before it stops there.
TEST(Check, ARecordCutShortIsForecastWhereTheNightStops) {
  NightBoard board;
  board.PutLog(NightLog(500, 1) + CrLf({"(D),A,1,2"}));
  Checked checked = CheckOn(board);
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.report.find(
                "A night now would:\n"
                "  take C:\\PCB\\MAIN\\DOWNLOAD.TXT into the queue;\n"
                "  post 1 log, 500 records in 1 chunk, then stop with 62 at chunk 2 of "
                "C:\\PCB\\MAIN\\DOWNLOAD.TXT (its run empties outfile.dat, and the listings' "
                "copies are removed, first);\n"
                "  replace 3 listings: c:\\pcb\\gen\\dir1, c:\\pcb\\gen\\dir2, upload\\dir3.\n"),
            std::string::npos)
      << checked.report;
}

// The room of a pass shrinks with the summary lines of the busiest chunk, whichever
// chunk of whichever log that is: an entry with many lines under it then ends one pass
// and goes on in the next.
TEST(Check, AnEntryThatAPassBoundaryCutsIsNamed) {
  std::vector<std::string> busy;
  for (int i = 0; i < 500; ++i)
    busy.push_back("(D),A,1,2,F" + std::to_string(1000 + i) + ".ZIP,3,4,5");
  const std::string quiet = CrLf({"(D),A,1,2,F1000.ZIP,3,4,5"});
  struct Case {
    const char* what;
    std::string queued;
    std::string log;
  };
  const Case cases[] = {
      {"a log whose first chunk is the busiest", "", CrLf(busy) + quiet},
      {"a queued log busier than the board's", CrLf(busy), quiet},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    NightBoard board;
    std::vector<std::string> lines{"A100.ZIP      1234  07-01-89  A long one"};
    for (int i = 0; i < 600; ++i) lines.push_back("  more about it");
    lines.push_back("A101.ZIP      1234  07-01-89  A file");
    board.files.AddFile(kListingPaths[0], CrLf(lines));
    if (!test.queued.empty()) {
      board.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt",
                          test.queued);
    }
    board.PutLog(test.log);
    Checked checked = CheckOn(board);
    const std::string cut = "the entry at line 1 (A100.ZIP) goes on past the end of a pass";
    // With /U the downloads make no summary line: the passes have all their room.
    Checked uploads_only = CheckOn(board, board.files, {},
                                   {testing::kNightArgs[0], testing::kNightArgs[1], "/U", "/NL"});
    EXPECT_EQ(uploads_only.report.find(cut), std::string::npos) << uploads_only.report;
    EXPECT_EQ(checked.status, 0);
    EXPECT_NE(checked.report.find("warning: c:\\pcb\\gen\\dir1: the entry at line 1 (A100.ZIP) "
                                  "goes on past the end of a pass at line 500: its note goes "
                                  "there, between its lines; give it fewer lines under it.\n"),
              std::string::npos)
        << checked.report;
  }
}

TEST(CheckLog, CountsChunksAndTheBusiestChunksSummaryLines) {
  struct Case {
    std::string log;
    size_t from;
    bool uploads_only;
    long records;
    int chunks;
    int summary_lines;
  };
  const std::string two = CrLf({"(U),A,1,2,X.ZIP,3,4,5", "(D),B,1,2,X.ZIP,3,4,5",
                                "(D),B,1,2,Y.ZIP,3,4,5", "(D),B,1,2,Y.ZIP,3,4,5"});
  const Case cases[] = {
      {two, 0, false, 4, 1, 2},
      {two, 0, true, 4, 1, 1},
      {two, two.find("(D),B,1,2,Y"), false, 2, 1, 1},
      {NightLog(1001, 1), 0, false, 1001, 3, 0},
      {"", 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ChunkSurvey look = LookAtChunks(c.log, c.from, c.log.size(), c.uploads_only);
    EXPECT_EQ(look.records, c.records) << c.log.substr(0, 40);
    EXPECT_EQ(look.chunks, c.chunks);
    if (c.summary_lines > 0) {
      EXPECT_EQ(look.most_summary_lines, c.summary_lines);
    }
  }
  const std::string cut = "(D),A,1,2\r\n";
  EXPECT_TRUE(LookAtChunks(cut, 0, cut.size(), false).cut_record);
  // An unfinished tail a night sets aside is no record of the log's.
  const std::string tail = NightLog(3, 1) + "(D),A,1,2,X";
  EXPECT_EQ(LookAtChunks(tail, 0, NightLog(3, 1).size(), false).records, 3);
  EXPECT_FALSE(LookAtChunks(tail, 0, NightLog(3, 1).size(), false).cut_record);
}

}  // namespace
}  // namespace vestra
