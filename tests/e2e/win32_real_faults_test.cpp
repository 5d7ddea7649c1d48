// The built program against what only a Windows machine does to a board: a listing that
// another program holds open without sharing, and files with the read-only attribute.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::ReadFile;
using testing::WriteFile;

const std::vector<std::string> kArgs = {"c:\\pcb\\vestra.cfg", "c:\\pcb\\download.txt"};

void MakeBoard() {
  WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  WriteFile("c/pcb/gen/dir1", CrLf({"GAME.ZIP     1234  07-01-89  A game"}));
  WriteFile("c/pcb/download.txt", CrLf({"(U),ANN,1,2,GAME.ZIP,3,4,5"}));
}

testing::ProgramOutcome RunBoard() {
  return testing::RunProgram(VESTRA_BINARY, ".", kArgs, {"VESTRA_DRIVE_C=c"});
}

// A file the board's own software holds shut is locked: the run ends with 70 and leaves
// the board's files as they were.
TEST(Win32RealFaults, AListingHeldWithoutSharingEndsTheRunWith70) {
  testing::ScratchDir scratch;
  MakeBoard();
  const std::string listing = ReadFile("c/pcb/gen/dir1");
  HANDLE other = CreateFileW(L"c\\pcb\\gen\\dir1", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  testing::ProgramOutcome outcome = RunBoard();
  CloseHandle(other);
  EXPECT_EQ(outcome.status, 70);
  EXPECT_TRUE(testing::ShowsUnrecoverableError(outcome.screen, 70)) << outcome.screen;
  EXPECT_EQ(ReadFile("c/pcb/gen/dir1"), listing);
}

// The board's bytes reach Windows names through code page 437 wherever they come from:
// the command line (read as UTF-16, whatever the ANSI code page) and the config file.
TEST(Win32RealFaults, BoardNamesBeyondAsciiAreFound) {
  testing::ScratchDir scratch;
  MakeBoard();
  WriteFile(std::filesystem::path(L"c/pcb/b\u00E4der.cfg"), CrLf({"c:\\pcb\\gen\\\x84"
                                                                  "ber"}));
  WriteFile(std::filesystem::path(L"c/pcb/gen/\u00E4ber"), ReadFile("c/pcb/gen/dir1"));
  testing::ProgramOutcome outcome = testing::RunProgram(VESTRA_BINARY, ".",
                                                        {"c:\\pcb\\B\x84"
                                                         "DER.CFG",
                                                         "c:\\pcb\\download.txt"},
                                                        {"VESTRA_DRIVE_C=c"});
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_NE(ReadFile(std::filesystem::path(L"c/pcb/gen/$vestra/\u00E4ber")).find("U/L - ANN"),
            std::string::npos);
}

// A copy with the read-only attribute is refused as a file without write bits is on
// Linux: passed over, the listing and the copy kept.
TEST(Win32RealFaults, AReadOnlyCopyIsPassedOver) {
  testing::ScratchDir scratch;
  MakeBoard();
  WriteFile("c/pcb/gen/$vestra/dir1", "old copy\r\n");
  testing::MakeReadOnly("c/pcb/gen/$vestra/dir1");
  testing::ProgramOutcome outcome = RunBoard();
  EXPECT_EQ(ReadFile("c/pcb/gen/$vestra/dir1"), "old copy\r\n");
  EXPECT_NE(outcome.status, 70);
  EXPECT_TRUE(testing::Exists("VESTRA.LOG"));
}

}  // namespace
}  // namespace vestra
