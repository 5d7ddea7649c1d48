#include "driver/main_sequence.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vestra {
namespace {

using testing::ScratchDir;

struct Result {
  int status;
  std::string screen;
  long calls;
};

Result RunBoard(const std::vector<std::string>& args) {
  testing::TestPlatform platform({{'C', "c"}});
  FaultyHostFiles faulty(platform.files());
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

}  // namespace
}  // namespace vestra
