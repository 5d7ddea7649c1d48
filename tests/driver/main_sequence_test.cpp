#include "driver/main_sequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "support/test_support.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

/// A small board: one listing with two entries, a log of three transfers.
void MakeBoard() {
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  WriteFile("c/pcb/gen/dir1", CrLf({"  Files for everyone", "GAME.ZIP     1234  07-01-89  A game",
                                    "                               | of skill",
                                    "TOOL.ARC     999   07-02-89  A tool"}));
  WriteFile("c/pcb/download.txt", CrLf({"(U),ANN,1,2,GAME.ZIP,3,4,5", "(D),BEN,1,2,GAME.ZIP,3,4,5",
                                        "(D),CAL,1,2,NONE.ZIP,3,4,5"}));
}

struct Result {
  int status;
  std::string screen;
  long calls;
};

Result RunBoard(const std::vector<std::string>& args, long fail_at = 0, int err = 0) {
  testing::TestPlatform platform({{'C', "c"}});
  FaultyHostFiles faulty(platform.files());
  if (fail_at > 0) faulty.FailAt(fail_at, err);
  Platform p = platform.platform();
  int status = RunVestra(args, Platform{faulty, p.clock, p.display, p.drives});
  return Result{status, platform.display().picture(), faulty.calls()};
}

TEST(RunVestra, UsageScreenForFewerThanTwoWords) {
  ScratchDir dir;
  Result none = RunBoard({});
  Result one = RunBoard({"c:\\pcb\\vestra.cfg"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.calls, 0);
  EXPECT_EQ(one.screen, none.screen);
  EXPECT_EQ(none.screen.substr(0, 26), "                   VESTRA\n");
}

TEST(RunVestra, MissingConfigIsNamedOnRows21And22) {
  ScratchDir dir;
  std::filesystem::create_directories("c/pcb");
  Result result = RunBoard({"c:\\pcb\\nothere.cfg", "c:\\pcb\\download.txt"});
  EXPECT_EQ(result.status, code::kFileNotFound);
  EXPECT_NE(
      result.screen.find("\nC:\\PCB\\NOTHERE.CFG not found....\nCheck your setup and restart\n"),
      std::string::npos);
  EXPECT_FALSE(testing::Exists("outfile.dat"));
}

// Every host call of a whole run is failed in turn: the run must end in the trap with the
// failure's code, never crash and never report success.
TEST(RunVestra, EveryFailingHostCallEndsTheRunWithItsCode) {
  ScratchDir dir;
  MakeBoard();
  const std::vector<std::string> args = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};
  Result good = RunBoard(args);
  ASSERT_EQ(good.status, 0) << good.screen;
  for (long n = 1; n <= good.calls; ++n) {
    std::filesystem::remove_all("c");
    for (const char* own : {"outfile.dat", "VESTRA.LOG", "VESTRA.ERR"})
      std::filesystem::remove(own);
    MakeBoard();
    Result failed = RunBoard(args, n, EIO);
    EXPECT_EQ(failed.status, code::kDeviceIoError) << "call " << n;
    EXPECT_NE(failed.screen.find("Unrecoverable error-- 57"), std::string::npos) << "call " << n;
  }
}

/// Every file below the working directory with its bytes.
std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
  }
  return files;
}

void ResetBoard() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove_all(entry.path());
  }
  MakeBoard();
}

// A denied access is passed over wherever it comes: the run must then either end with a
// code or do exactly the job of a run that met no failure.
TEST(RunVestra, AnyDeniedHostCallEndsTheRunOrChangesNothing) {
  ScratchDir dir;
  const std::vector<std::string> args = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};
  ResetBoard();
  Result good = RunBoard(args);
  ASSERT_EQ(good.status, 0);
  const auto good_files = Files();
  for (long n = 1; n <= good.calls; ++n) {
    ResetBoard();
    Result denied = RunBoard(args, n, EACCES);
    if (denied.status == 0) {
      EXPECT_EQ(Files(), good_files) << "call " << n;
      EXPECT_EQ(denied.screen, good.screen) << "call " << n;
    }
  }
}

}  // namespace
}  // namespace vestra
