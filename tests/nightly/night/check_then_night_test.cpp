// Each set-up as a sysop meets it, the check first and then a night on the same board:
// where the check names a problem, the night ends with the status the check forecast
// and leaves the board as it was outside vestra.nightly; where the check ends 0, so
// does the night.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "nightly/backups/installed.h"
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

TEST(CheckThenNight, TheNightEndsAsTheCheckForecastAndChangesNothingOnAProblem) {
  struct SetUp {
    const char* what;
    std::function<void(NightBoard&)> make;
    std::vector<std::string> args = testing::kNightArgs;
    /// The night's designed answer to the problem changes the board (it posts the ended
    /// records of a log and sets the rest aside).
    bool night_settles = false;
  };
  const SetUp set_ups[] = {
      {"a clean board", [](NightBoard&) {}},
      {"a missing listing", [](NightBoard& b) { b.files.Remove(kListingPaths[1]); }},
      {"a listing with LF line ends, beside the copy of an earlier run",
       [](NightBoard& b) {
         b.files.AddFile("/board/c/pcb/gen/$vestra/dir2", b.Listings()[1]);
         b.files.AddFile(kListingPaths[1], LfAlone(b.Listings()[1]));
       }},
      {"a listing with LF line ends and no log",
       [](NightBoard& b) {
         b.files.Remove(testing::kLogPath);
         b.files.AddFile(kListingPaths[2], LfAlone(b.Listings()[2]));
       }},
      {"a listing with LF line ends while a queued log waits",
       [](NightBoard& b) {
         b.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt",
                         NightLog(20, 2));
         b.files.AddFile(kListingPaths[0], LfAlone(b.Listings()[0]));
       }},
      {"a listing whose last line has no line end",
       [](NightBoard& b) {
         std::string listing = b.Listings()[0];
         b.files.AddFile(kListingPaths[0], listing.substr(0, listing.size() - 2));
       }},
      {"a listing that is a folder",
       [](NightBoard& b) {
         b.files.Remove(kListingPaths[2]);
         b.files.MakeDirectory(kListingPaths[2]);
       }},
      {"$vestra a file", [](NightBoard& b) { b.files.AddFile("/board/upload/$vestra", "x"); }},
      {"a folder in $vestra by the name of a listing's copy",
       [](NightBoard& b) {
         b.files.MakeDirectory("/board/upload/$vestra");
         b.files.MakeDirectory("/board/upload/$vestra/dir3");
       }},
      {"an empty line in the middle of the config",
       [](NightBoard& b) {
         b.files.AddFile(
             "/board/c/pcb/vestra.cfg",
             testing::CrLf({"c:\\pcb\\gen\\dir1", "", "c:\\pcb\\gen\\dir2", "upload\\dir3"}));
       }},
      {"the config file named as the log",
       [](NightBoard&) {},
       {"c:\\pcb\\vestra.cfg", "c:\\pcb\\vestra.cfg"}},
      {"a listing named as the log",
       [](NightBoard&) {},
       {"c:\\pcb\\vestra.cfg", "c:\\pcb\\gen\\dir1"}},
      {"a mistyped log path",
       [](NightBoard&) {},
       {"c:\\pcb\\vestra.cfg", "c:\\pcb\\main\\downlaod.txt"}},
      {"the log's folder missing",
       [](NightBoard& b) {
         b.files.Remove(testing::kLogPath);
         b.files.RemoveFolder("/board/c/pcb/main");
       }},
      {"no log at all", [](NightBoard& b) { b.files.Remove(testing::kLogPath); }},
      {"the drive unset", [](NightBoard&) {}, {"d:\\pcb\\vestra.cfg", "d:\\pcb\\download.txt"}},
      {"a queued log whose last record was never ended",
       [](NightBoard& b) {
         b.files.AddFile("/board/vestra.nightly/queue/20261201-043000-01-download.txt",
                         NightLog(2, 1) + "(D),A");
       },
       testing::kNightArgs, true},
  };
  for (const SetUp& set_up : set_ups) {
    SCOPED_TRACE(set_up.what);
    NightBoard board;
    board.PutLog(NightLog(30, 1));
    set_up.make(board);
    std::string report;
    const int checked = RunCheck(set_up.args, board.PlatformOn(board.files), {}, report);
    const std::map<std::string, std::string> before = OutsideTheNightsFolder(board);
    const int night = board.Night(board.files, set_up.args);
    if (checked == night_status::kDone) {
      EXPECT_EQ(night, night_status::kDone) << report << board.report;
      continue;
    }
    ASSERT_EQ(checked, night_status::kFound) << report;
    EXPECT_EQ(night, Forecast(report)) << report << board.report;
    if (set_up.night_settles) continue;
    EXPECT_EQ(OutsideTheNightsFolder(board), before) << board.report;
    EXPECT_NE(board.report.find("This night changed nothing"), std::string::npos) << board.report;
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
