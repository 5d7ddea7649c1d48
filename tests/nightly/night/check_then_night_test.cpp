// Each set-up as a sysop meets it, the check first and then a night on the same board:
// where the check names a problem, the night ends with the status the check forecast
// and leaves the board as it was outside vestra.nightly; where the check ends 0, so
// does the night.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "host/forwarding_host_files.h"
#include "nightly/backups/installed.h"
#include "nightly/commit/journal.h"
#include "nightly/logs/chunks.h"
#include "nightly/night_fixture.h"
#include "nightly/plan/check.h"
#include "posting/annotation.h"
#include "posting/entry_key.h"
#include "posting/listing_lines.h"

namespace vestra {
namespace {

using testing::kListingPaths;
using testing::NightBoard;
using testing::NightLog;

/// The status the check's first problem says a night ends or stops with; 0 for none.
int Forecast(const std::string& report) {
  std::smatch found;
  static const std::regex problem("problem: [^\\n]*? (?:ends|stops|end|stop) with (\\d+)");
  if (!std::regex_search(report, found, problem)) return 0;
  return std::stoi(found[1]);
}

/// A listing as a Linux editor saves it.
std::string LfAlone(std::string listing) {
  std::erase(listing, '\r');
  return listing;
}

std::map<std::string, std::string> OutsideTheNightsFolder(const NightBoard& board) {
  std::map<std::string, std::string> files;
  for (const auto& [path, bytes] : board.files.Files()) {
    if (path.rfind("/board/vestra.nightly/", 0) != 0) files[path] = bytes;
  }
  return files;
}

/// The number the night's report gives after words ("records posted: "), or -1.
long ReportedCount(const std::string& report, const std::string& words) {
  const size_t at = report.find(words);
  return at == std::string::npos ? -1 : std::stol(report.substr(at + words.size()));
}

/// A host on which another program holds every file whose path ends so open.
class HeldOpenBy : public ForwardingHostFiles {
 public:
  HeldOpenBy(HostFiles& inner, std::string ending)
      : ForwardingHostFiles(inner), ending_(std::move(ending)) {}
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override {
    if (!ending_.empty() && path.ends_with(ending_)) {
      *held = HeldOpen::kYes;
      return HostError::kNone;
    }
    return ForwardingHostFiles::HeldOpenElsewhere(path, held);
  }

 private:
  std::string ending_;
};

// Queued the night before the fixture's night, as a log an earlier night left is.
const std::string kQueued = "19890707-043000-01-download.txt";
const std::string kQueuedPath = "/board/vestra.nightly/queue/" + kQueued;
const std::string kMarkPath = "/board/vestra.nightly/progress/" + kQueued;

/// A log queued by an earlier night, whose first chunk that night posted (mark: the
/// progress it left, or none).
void Queue(NightBoard& board, const std::string& log, const std::string& mark = "") {
  board.files.AddFile(kQueuedPath, log);
  if (!mark.empty()) board.files.AddFile(kMarkPath, mark);
}

/// The mark a night leaves once the first chunk of log is posted.
std::string MarkAfterFirstChunk(const std::string& log) {
  const Chunk first = ChunkAt(log, 0);
  return EncodeProgress(Progress{first.end, 1, first.records,
                                 SumOf(kSumOfNothing, std::string_view(log).substr(0, first.end))});
}

// The check's plan is what the night does: the night ends with the plan's status; where
// the plan says the night changes nothing, nothing outside vestra.nightly changes; where
// it ends clean, it posts and replaces what the plan said.
TEST(CheckThenNight, TheNightEndsWithThePlansStatusAndDoesWhatItSays) {
  struct SetUp {
    const char* what;
    std::function<void(NightBoard&)> make;
    /// The status the plan says the night ends with.
    int status;
    std::vector<std::string> args = testing::kNightArgs;
    /// Another program holds the files whose paths end so open.
    std::string held = "";
    /// The records the night posts, where the row is about them.
    long posted = -1;
  };
  const std::string long_log = NightLog(700, 3);
  const std::string glued_lines = NightLog(4, 2);
  const SetUp set_ups[] = {
      {"a clean board", [](NightBoard&) {}, 0},
      {"a missing listing", [](NightBoard& b) { b.files.Remove(kListingPaths[1]); }, 53},
      {"a listing with LF line ends, beside the copy of an earlier run",
       [](NightBoard& b) {
         b.files.AddFile("/board/c/pcb/gen/$vestra/dir2", b.Listings()[1]);
         b.files.AddFile(kListingPaths[1], LfAlone(b.Listings()[1]));
       },
       night_status::kLfListing},
      {"a listing with LF line ends and no log",
       [](NightBoard& b) {
         b.files.Remove(testing::kLogPath);
         b.files.AddFile(kListingPaths[2], LfAlone(b.Listings()[2]));
       },
       night_status::kLfListing},
      {"a listing with LF line ends while a queued log waits",
       [](NightBoard& b) {
         Queue(b, NightLog(20, 2));
         b.files.AddFile(kListingPaths[0], LfAlone(b.Listings()[0]));
       },
       night_status::kLfListing},
      {"a listing whose last line has no line end",
       [](NightBoard& b) {
         std::string listing = b.Listings()[0];
         b.files.AddFile(kListingPaths[0], listing.substr(0, listing.size() - 2));
       },
       0},
      {"a listing that is a folder",
       [](NightBoard& b) {
         b.files.Remove(kListingPaths[2]);
         b.files.MakeDirectory(kListingPaths[2]);
       },
       75},
      {"$vestra a file", [](NightBoard& b) { b.files.AddFile("/board/upload/$vestra", "x"); }, 76},
      {"a folder in $vestra by the name of a listing's copy",
       [](NightBoard& b) {
         b.files.MakeDirectory("/board/upload/$vestra");
         b.files.MakeDirectory("/board/upload/$vestra/dir3");
       },
       75},
      {"an empty line in the middle of the config",
       [](NightBoard& b) {
         b.files.AddFile(
             "/board/c/pcb/vestra.cfg",
             testing::CrLf({"c:\\pcb\\gen\\dir1", "", "c:\\pcb\\gen\\dir2", "upload\\dir3"}));
       },
       night_status::kConfigCutShort},
      {"the config file named as the log",
       [](NightBoard&) {},
       code::kFileAlreadyOpen,
       {"c:\\pcb\\vestra.cfg", "c:\\pcb\\vestra.cfg"}},
      {"a listing named as the log",
       [](NightBoard&) {},
       code::kFileAlreadyOpen,
       {"c:\\pcb\\vestra.cfg", "c:\\pcb\\gen\\dir1"}},
      {"a mistyped log path",
       [](NightBoard&) {},
       code::kFileNotFound,
       {"c:\\pcb\\vestra.cfg", "c:\\pcb\\main\\downlaod.txt"}},
      {"the log's folder missing",
       [](NightBoard& b) {
         b.files.Remove(testing::kLogPath);
         b.files.RemoveFolder("/board/c/pcb/main");
       },
       code::kPathNotFound},
      {"no log at all", [](NightBoard& b) { b.files.Remove(testing::kLogPath); }, 0},
      {"the drive unset",
       [](NightBoard&) {},
       code::kPathNotFound,
       {"d:\\pcb\\vestra.cfg", "d:\\pcb\\download.txt"}},
      {"the board's log cut in the middle of a record",
       [](NightBoard& b) { b.PutLog(NightLog(3, 1) + "(D),A,1,2\r\n"); }, code::kInputPastEnd},
      // Every state a queued log can be in.
      {"a queued log whose last record was never ended",
       [](NightBoard& b) { Queue(b, NightLog(2, 5) + "(D),A"); }, night_status::kUnfinishedRecord},
      {"a queued log's mark of the earlier form, past the log's end",
       [](NightBoard& b) {
         Queue(b, NightLog(20, 2),
               "vestra-nightly progress 1\nat 99999\nchunks 1\nrecords 500\nend\n");
       },
       night_status::kQueuedLogChanged},
      {"a queued log changed in the bytes posted from it",
       [&](NightBoard& b) { Queue(b, "(U)" + long_log.substr(3), MarkAfterFirstChunk(long_log)); },
       night_status::kQueuedLogChanged},
      {"a queued log mended after the bytes posted from it",
       [&](NightBoard& b) {
         const std::string mended = long_log.substr(0, ChunkAt(long_log, 0).end) + NightLog(150, 9);
         Queue(b, mended, MarkAfterFirstChunk(long_log));
       },
       0},
      {"a queued log grown since the night that posted from it",
       [&](NightBoard& b) { Queue(b, long_log + NightLog(5, 4), MarkAfterFirstChunk(long_log)); },
       0},
      {"a queued log with LF line ends", [](NightBoard& b) { Queue(b, LfAlone(NightLog(5, 2))); },
       night_status::kLfLineEnds},
      {"a queued log that is a log posted before",
       [](NightBoard& b) {
         Queue(b, NightLog(5, 2));
         b.files.AddFile("/board/vestra.nightly/archive/20261130-043000-01-download.txt",
                         NightLog(5, 2));
       },
       0},
      {"a restore stopped before it put a log back into the queue",
       [](NightBoard& b) {
         b.files.AddFile("/board/vestra.nightly/archive/" + kQueued, NightLog(5, 2));
         Journal journal;
         journal.restore = true;
         journal.log = kQueued;
         journal.requeued = {kQueued};
         b.files.AddFile("/board/vestra.nightly/journal", EncodeJournal(journal));
       },
       0, testing::kNightArgs, "", 35},
      {"a queued log the board's log begins with", [](NightBoard& b) { Queue(b, NightLog(2, 1)); },
       0},
      {"a queued log another program holds open",
       [](NightBoard& b) { Queue(b, NightLog(5, 2) + "(D),A"); }, night_status::kLogStillOpen,
       testing::kNightArgs, kQueued},
      // Its name sorts after the one tonight's log is taken as: the night comes to it last.
      {"a queued log held open, queued while the clock ran ahead",
       [](NightBoard& b) {
         b.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt",
                         NightLog(5, 2) + "(D),A");
       },
       night_status::kLogStillOpen, testing::kNightArgs, "20261201-043000-01-download.txt", 35},
      {"a queued log cut in the middle of a record",
       [](NightBoard& b) { Queue(b, NightLog(3, 2) + "(D),A,1,2\r\n"); }, code::kInputPastEnd},
      {"a queued log whose two records are glued on one line",
       [&](NightBoard& b) {
         std::string glued = glued_lines;
         glued.erase(glued.find("\r\n"), 2);
         Queue(b, glued);
       },
       code::kInputPastEnd},
  };
  NightSettings no_waits;
  no_waits.look_again = std::chrono::milliseconds(0);
  no_waits.writer_wait = std::chrono::milliseconds(0);
  for (const SetUp& set_up : set_ups) {
    SCOPED_TRACE(set_up.what);
    NightBoard board;
    board.PutLog(NightLog(30, 1));
    set_up.make(board);
    HeldOpenBy host(board.files, set_up.held);
    std::string report;
    std::vector<std::string> check_line{"--check"};
    check_line.insert(check_line.end(), set_up.args.begin(), set_up.args.end());
    const CheckedPlan checked =
        PlanOfTheCheck(ParseNightCommand(check_line).words, board.PlatformOn(host), {}, report);
    const NightPlan& plan = checked.plan;
    EXPECT_EQ(plan.Status(), set_up.status) << report;
    // The plan as the check prints it.
    if (plan.Status() != 0) {
      EXPECT_EQ(checked.status, check_status::kFound) << report;
    }
    EXPECT_EQ(Forecast(report), plan.Status()) << report;
    EXPECT_NE(report.find(plan.Words()), std::string::npos) << report;
    for (const Finding& finding : plan.findings) {
      EXPECT_NE(finding.file, "") << finding.line;
      EXPECT_NE(report.find(finding.line), std::string::npos) << finding.line;
    }
    const std::map<std::string, std::string> before = OutsideTheNightsFolder(board);
    const int night = board.Night(host, set_up.args, no_waits);
    if (set_up.posted >= 0) {
      EXPECT_EQ(ReportedCount(board.report, "records posted: "), set_up.posted) << board.report;
    }
    EXPECT_EQ(night, plan.Status()) << report << board.report;
    if (plan.ChangesNothing()) {
      EXPECT_EQ(OutsideTheNightsFolder(board), before) << board.report;
    }
    if (!plan.ChangesNothing() && !plan.stop) {
      EXPECT_EQ(ReportedCount(board.report, "records posted: "), plan.RecordsPosted())
          << report << board.report;
      EXPECT_EQ(ReportedCount(board.report, "chunks posted: "), plan.ChunksPosted()) << report;
      EXPECT_EQ(ReportedCount(board.report, "Listings replaced: "), plan.ListingsReplaced())
          << report << board.report;
    }
  }
}

/// A listing of one entry a name, each with a line under it.
std::string ListingOf(const std::vector<std::string>& names) {
  std::vector<std::string> lines{"  Files for everyone"};
  for (const std::string& name : names) {
    lines.push_back(name + std::string(14 - name.size(), ' ') + "1234  07-01-89  A file");
    lines.push_back(std::string(31, ' ') + "| of skill");
  }
  return testing::CrLf(lines);
}

/// The downloads of a file, and its uploader when a record uploads it first.
struct Transfers {
  std::string file;
  int downloads = 0;
  std::string uploader = "";
};

/// The records taken in turn, a download of each file that has downloads left, so that
/// every chunk of a long log holds some of each.
std::string LogOf(const std::vector<Transfers>& transfers) {
  std::vector<std::string> lines;
  for (const Transfers& file : transfers) {
    if (!file.uploader.empty()) {
      lines.push_back("(U)," + file.uploader + ",07-05-89,09:10," + file.file + ",12345,1180,OK");
    }
  }
  for (int round = 0;; ++round) {
    bool any = false;
    for (const Transfers& file : transfers) {
      if (round >= file.downloads) continue;
      any = true;
      lines.push_back("(D),USER " + std::to_string(round % 7) + ",07-05-89,09:12," + file.file +
                      ",12345,1180,OK");
    }
    if (!any) break;
  }
  return testing::CrLf(lines);
}

/// Each entry's note as the posting reads it: its uploader, if any, and its downloads.
std::map<std::string, std::string> NotesOf(const std::string& listing) {
  std::vector<std::string_view> lines = LinesOf(listing);
  std::map<std::string, std::string> notes;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsEntryLine(lines[i])) continue;
    size_t last = i;
    while (last + 1 < lines.size() && BeginsWithBlank(lines[last + 1])) ++last;
    const NoteReading note = ReadNote(lines[last]);
    if (last == i || !note.note) continue;
    notes[std::string(EntryName(lines[i]))] =
        (note.uploader.empty() ? "" : note.uploader + " ") + std::to_string(note.downloads);
  }
  return notes;
}

std::vector<std::string> Warnings(const std::string& report) {
  std::vector<std::string> warnings;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("warning: ")) warnings.push_back(line);
  }
  return warnings;
}

std::vector<std::string> Entries(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(100 + i) + ".ZIP");
  return names;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A file that a listing holds by its own name gets its counts there alone, however many
// entries share its name before the dot; a file that no listing holds so is looked up by
// that name, and the check names the line that gets its counts wherever that is not the
// one entry of that name. The night then puts every count where the check said.
TEST(CheckThenNight, EachFileGetsItsCountsOnTheEntryTheCheckNames) {
  struct Case {
    const char* what;
    std::vector<std::string> dir1;
    std::vector<std::string> dir2;
    std::vector<Transfers> log;
    std::vector<std::string> warnings;
    /// The notes of dir1 and dir2 after the night.
    std::map<std::string, std::string> notes1;
    std::map<std::string, std::string> notes2 = {};
  };
  const Case cases[] = {
      {"a pair in one pass, each file by its own name",
       {"A100.ZIP", "X.AQM", "X.ASM"},
       {"B100.ZIP"},
       {{"X.ASM", 3}, {"X.AQM", 1, "ANN"}},
       {},
       {{"X.AQM", "ANN 1"}, {"X.ASM", "3"}}},
      {"a pair in one pass and a file of neither name",
       {"A100.ZIP", "X.AQM", "X.ASM"},
       {"B100.ZIP"},
       {{"X.ASM", 3}, {"X.AQM", 1}, {"X.EXE", 2}},
       {"warning: c:\\pcb\\gen\\dir1: lines 4 (X.AQM) and 6 (X.ASM) share the name X before "
        "the dot: each gets the counts of its own name, but X.EXE, which no listing the night "
        "posts holds by its own name, is looked up by X alone: its counts go to line 6 "
        "(X.ASM); list it by its own name."},
       {{"X.AQM", "1"}, {"X.ASM", "5"}}},
      {"a file archived anew, found by its name before the dot",
       {"A100.ZIP", "GAME.ZIP"},
       {"B100.ZIP"},
       {{"GAME.ARC", 2}, {"GAME.ZIP", 1}},
       {},
       {{"GAME.ZIP", "3"}}},
      {"a pair across two listings",
       {"A100.ZIP", "X.ASM"},
       {"X.AQM"},
       {{"X.ASM", 3}, {"X.AQM", 1}},
       {},
       {{"X.ASM", "3"}},
       {{"X.AQM", "1"}}},
      {"a file of neither name, across two listings",
       {"A100.ZIP", "X.ASM"},
       {"X.AQM"},
       {{"X.EXE", 2}},
       {"warning: c:\\pcb\\gen\\dir1: X.EXE, which no listing the night posts holds by its "
        "own name, is looked up by X alone: its counts go to line 4 (X.ASM) and to "
        "c:\\pcb\\gen\\dir2 as well; list it by its own name.",
        "warning: c:\\pcb\\gen\\dir2: X.EXE, which no listing the night posts holds by its "
        "own name, is looked up by X alone: its counts go to line 2 (X.AQM) and to "
        "c:\\pcb\\gen\\dir1 as well; list it by its own name."},
       {{"X.ASM", "2"}},
       {{"X.AQM", "2"}}},
      // A listing of a thousand lines is read in passes: X.AQM stands in the first, X.ASM
      // in the last.
      {"a pair across two passes",
       std::vector<std::string>{"X.AQM"} + Entries("A", 499) + std::vector<std::string>{"X.ASM"},
       {"B100.ZIP"},
       {{"X.ASM", 3}, {"X.AQM", 1}, {"X.EXE", 2}, {"A100.ZIP", 1}},
       {"warning: c:\\pcb\\gen\\dir1: lines 2 (X.AQM) and 1002 (X.ASM) share the name X "
        "before the dot: each gets the counts of its own name, but X.EXE, which no listing the "
        "night posts holds by its own name, is looked up by X alone: its counts go to lines 2 "
        "(X.AQM) and 1002 (X.ASM); list it by its own name."},
       {{"X.AQM", "3"}, {"X.ASM", "5"}, {"A100.ZIP", "1"}}},
      {"a pair across the chunks of a night",
       {"A100.ZIP", "X.AQM", "X.ASM"},
       {"B100.ZIP"},
       {{"X.ASM", 700}, {"X.AQM", 450, "ANN"}},
       {},
       {{"X.AQM", "ANN 450"}, {"X.ASM", "700"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    NightBoard board;
    board.files.AddFile(kListingPaths[0], ListingOf(test.dir1));
    board.files.AddFile(kListingPaths[1], ListingOf(test.dir2));
    board.PutLog(LogOf(test.log));
    std::string report;
    EXPECT_EQ(RunCheck(testing::kNightArgs, board.PlatformOn(board.files), {}, report), 0)
        << report;
    EXPECT_EQ(Warnings(report), test.warnings) << report;
    ASSERT_EQ(board.Night(), night_status::kDone) << board.report;
    EXPECT_EQ(NotesOf(board.Listings()[0]), test.notes1);
    EXPECT_EQ(NotesOf(board.Listings()[1]), test.notes2);
  }
}

}  // namespace
}  // namespace vestra
