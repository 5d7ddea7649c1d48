// Each set-up as a sysop meets it, the check first and then a night on the same board:
// where the check names a problem, the night ends with the status the check forecast
// and leaves the board as it was outside vestra.nightly; where the check ends 0, so
// does the night.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "nightly/check.h"
#include "nightly/night_fixture.h"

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

}  // namespace
}  // namespace vestra
