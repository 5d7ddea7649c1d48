// The run log and the error file are moved aside at the end of a good night once they
// pass the limit, and the moved files are pruned as the backups are.

#include "nightly/backups/rotation.h"

#include <gtest/gtest.h>

#include "nightly/night_fixture.h"
#include "support/faulty_host_files.h"

namespace vestra {
namespace {

using testing::NightBoard;
using testing::NightLog;

std::map<std::string, std::string> Rotated(const NightBoard& board) {
  return board.FilesUnder("/board/vestra.nightly/logs");
}

TEST(Rotation, MovesOnlyWhatPassedTheLimitUnderTheNightsName) {
  NightBoard board;
  board.files.AddFile("/board/vestra.log", std::string(2048, 'L'));
  board.files.AddFile("/board/VESTRA.ERR", std::string(1024, 'E'));
  std::vector<std::string> said = RotateRunLogs(board.files, "20261223-043000", {1, 14});
  // The run log, found in any case, keeps the one spelling; 1024 bytes is not above 1 KB.
  EXPECT_EQ(Rotated(board), (std::map<std::string, std::string>{
                                {"20261223-043000-01-VESTRA.LOG", std::string(2048, 'L')}}));
  EXPECT_EQ(board.files.Files().count("/board/vestra.log"), 0u);
  EXPECT_EQ(board.files.Files().at("/board/VESTRA.ERR"), std::string(1024, 'E'));
  EXPECT_EQ(said, std::vector<std::string>{"Moved VESTRA.LOG (2 KB) to "
                                           "vestra.nightly/logs/20261223-043000-01-VESTRA.LOG; "
                                           "the next run begins a new one."});
}

TEST(Rotation, KeepsTheMovedFilesOfTheNewestNights) {
  NightBoard board;
  const char* nights[] = {"20261220-043000", "20261221-043000", "20261221-043000",
                          "20261222-043000"};
  for (const char* night : nights) {
    board.files.AddFile("/board/VESTRA.LOG", std::string(2000, 'L'));
    board.files.AddFile("/board/VESTRA.ERR", std::string(2000, 'E'));
    RotateRunLogs(board.files, night, {1, 2});
  }
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Rotated(board)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "20261221-043000-02-VESTRA.ERR", "20261221-043000-02-VESTRA.LOG",
                       "20261222-043000-01-VESTRA.ERR", "20261222-043000-01-VESTRA.LOG"}));
}

TEST(Rotation, ComesAtTheEndOfAGoodNightOnly) {
  NightBoard board;
  board.files.AddFile("/board/VESTRA.LOG", std::string(4096, 'L'));
  board.PutLog(NightLog(10, 1));
  NightSettings settings;
  settings.rotate_kb = 1;
  ASSERT_EQ(board.Night(board.files, testing::kNightArgs, settings), 0) << board.report;
  std::map<std::string, std::string> moved = Rotated(board);
  ASSERT_EQ(moved.size(), 1u) << board.report;
  // The night's own run wrote to the log before it was moved: all of it went.
  EXPECT_EQ(moved.begin()->second.substr(0, 4096), std::string(4096, 'L'));
  EXPECT_NE(board.report.find("Moved VESTRA.LOG ("), std::string::npos);

  // A failed night leaves the files where they are.
  board.files.AddFile("/board/VESTRA.LOG", std::string(4096, 'L'));
  board.files.Remove("/board/c/pcb/gen/dir1");
  board.PutLog(NightLog(10, 2));
  ASSERT_NE(board.Night(board.files, testing::kNightArgs, settings), 0);
  EXPECT_EQ(Rotated(board).size(), 1u);
  EXPECT_EQ(board.files.Files().count("/board/VESTRA.LOG"), 1u);
}

// Both files move in one commit: stopped at any call, the rotation leaves either both
// files in place or a journal with which the next night moves both, under one night's
// name, and a run log begun in between stays.
TEST(Rotation, StoppedAnywhereIsFinishedByTheNextNight) {
  int journaled = 0;
  for (long stop = 1;; ++stop) {
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    NightBoard board;
    board.files.AddFile("/board/VESTRA.LOG", std::string(2048, 'L'));
    board.files.AddFile("/board/VESTRA.ERR", std::string(2048, 'E'));
    FaultyHostFiles faulty(board.files);
    faulty.StopAt(stop);
    try {
      RotateRunLogs(faulty, "20261223-043000", {1, 14});
    } catch (const HostStopped&) {
    }
    if (!faulty.stopped()) break;
    std::map<std::string, std::string> files = board.files.Files();
    const bool journal = files.count("/board/vestra.nightly/journal") == 1;
    if (!journal) {
      // Nothing moved yet, or all of it.
      EXPECT_EQ(files.count("/board/VESTRA.LOG"), files.count("/board/VESTRA.ERR"));
      continue;
    }
    ++journaled;
    // A run of VESTRA by hand between the nights begins a new run log.
    const bool log_moved = files.count("/board/VESTRA.LOG") == 0;
    if (log_moved) board.files.AddFile("/board/VESTRA.LOG", "new run");
    ASSERT_EQ(board.Night(), 0) << board.report;
    EXPECT_NE(board.report.find("Finishing the move of VESTRA.LOG and VESTRA.ERR aside"),
              std::string::npos)
        << board.report;
    std::map<std::string, std::string> moved = Rotated(board);
    EXPECT_EQ(moved["20261223-043000-01-VESTRA.LOG"], std::string(2048, 'L'));
    EXPECT_EQ(moved["20261223-043000-01-VESTRA.ERR"], std::string(2048, 'E'));
    if (log_moved) {
      EXPECT_EQ(board.files.Files().at("/board/VESTRA.LOG").substr(0, 7), "new run");
    }
  }
  EXPECT_GT(journaled, 1);
}

}  // namespace
}  // namespace vestra
