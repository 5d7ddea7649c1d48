// The built program run as a whole, for what a board on disk cannot show. The boards run
// end to end are the scenarios under tests/scenarios.

#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::ReadFile;

// A listing line bigger than the memory the program may take ends the run through the
// trap, like any other failure: the run log written before it stays.
TEST(OutOfMemory, EndsTheRunThroughTheTrap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#else
  if (!testing::MemoryCapsHold()) GTEST_SKIP() << "this host keeps no cap on a program's memory";
  testing::ScratchDir scratch;
  testing::WriteFile("c/cfg", "c:\\dir1\r\n");
  testing::WriteFile("c/log", "(U),ANN,1,2,GAME.ZIP,3,4,5\r\n");
  testing::WriteFile("c/dir1", "GAME.ZIP x\r\n" + std::string(64 << 20, 'A') + "\r\n");
  testing::ProgramOutcome outcome = testing::RunProgram(
      VESTRA_BINARY, scratch.path(), {"c:\\cfg", "c:\\log"}, {"VESTRA_DRIVE_C=c"}, {40 << 20});
  EXPECT_EQ(outcome.status, 7);
  EXPECT_NE(outcome.screen.find("Unrecoverable error-- 7"), std::string::npos);
  EXPECT_EQ(ReadFile("VESTRA.LOG").substr(0, 9), "Run date ");
#endif
}

}  // namespace
}  // namespace vestra
