// The built vestra-nightly on Windows: a night of two chunks puts its runs' lines in
// VESTRA.LOG and VESTRA.ERR once each, and a restore puts the board back as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Win32Night, TwoChunksReachTheRunLogOnceAndARestoreUndoesThem) {
  testing::ScratchDir scratch;
  const std::string listing = testing::CrLf({"GAME.ZIP  1234  A game", "TOOL.ZIP  1234  A tool"});
  const std::string errors = testing::CrLf({"an old record"}) + "\x1A" + "junk";
  testing::WriteFile("c/pcb/vestra.cfg", testing::CrLf({"c:\\pcb\\gen\\dir1"}));
  testing::WriteFile("c/pcb/gen/dir1", listing);
  testing::WriteFile("VESTRA.ERR", errors);
  std::vector<std::string> records;
  for (int r = 0; r < 600; ++r)
    records.push_back(r % 2 ? "(D),ANN,1,2,GAME.ZIP,3,4,5" : "(D),BEN,1,2,NONE.ZIP,3,4,5");
  testing::WriteFile("c/pcb/download.txt", testing::CrLf(records));
  const std::vector<std::string> environment = {"VESTRA_DRIVE_C=c"};

  testing::ProgramOutcome night = testing::RunProgram(
      VESTRA_NIGHTLY_BINARY, ".", {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"}, environment);
  ASSERT_EQ(night.status, 0) << night.screen;
  EXPECT_NE(testing::ReadFile("c/pcb/gen/dir1"), listing);
  const std::string run_log = testing::ReadFile("VESTRA.LOG");
  EXPECT_EQ(CountOf(run_log, "Run date "), 2) << run_log;
  EXPECT_EQ(CountOf(run_log, "Posted GAME"), 2) << run_log;
  const std::string error_file = testing::ReadFile("VESTRA.ERR");
  EXPECT_EQ(error_file.rfind(testing::CrLf({"an old record"}), 0), 0u) << error_file;
  EXPECT_EQ(error_file.find('\x1A'), std::string::npos);
  EXPECT_EQ(CountOf(error_file, "NONE not found"), 2) << error_file;

  testing::ProgramOutcome restore =
      testing::RunProgram(VESTRA_NIGHTLY_BINARY, ".", {"--restore"}, environment);
  ASSERT_EQ(restore.status, 0) << restore.screen;
  EXPECT_EQ(testing::ReadFile("c/pcb/gen/dir1"), listing);
  EXPECT_EQ(testing::ReadFile("VESTRA.ERR"), errors);
  EXPECT_FALSE(testing::Exists("VESTRA.LOG"));
}

// The first commands on a board that has had no night: no vestra.nightly/ and nothing
// in it yet is "not there yet", as on every host, never a failed look.
TEST(Win32Night, TheFirstCommandsOnAFreshBoardEndAsOnEveryHost) {
  testing::ScratchDir scratch;
  testing::WriteFile("c/pcb/vestra.cfg", testing::CrLf({"c:\\pcb\\gen\\dir1"}));
  testing::WriteFile("c/pcb/gen/dir1", testing::CrLf({"GAME.ZIP  1234  A game"}));
  testing::WriteFile("c/pcb/download.txt", testing::CrLf({"(D),ANN,1,2,GAME.ZIP,3,4,5"}));
  const std::vector<std::string> environment = {"VESTRA_DRIVE_C=c"};
  const std::vector<std::string> board = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};
  const struct {
    std::vector<std::string> words;
    int status;
    const char* says;
  } cases[] = {
      {{"--check", board[0], board[1]}, 0, "Check ended with status 0"},
      {{"--restore", "--dry-run"}, 53, "there is no backup"},
      {{"--restore"}, 53, "there is no backup"},
      {{"--preview", board[0], board[1]}, 0, "Preview ended with status 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    testing::ProgramOutcome run =
        testing::RunProgram(VESTRA_NIGHTLY_BINARY, ".", c.words, environment);
    EXPECT_EQ(run.status, c.status) << run.screen;
    EXPECT_NE(run.screen.find(c.says), std::string::npos) << run.screen;
  }
  testing::ProgramOutcome night =
      testing::RunProgram(VESTRA_NIGHTLY_BINARY, ".", board, environment);
  EXPECT_EQ(night.status, 0) << night.screen;
}

}  // namespace
}  // namespace vestra
