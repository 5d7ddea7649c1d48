// vestra-bulletins run as a program, as a sysop's batch file or cron runs it. The run date
// is the machine's: the bulletins that do not depend on it are held byte for byte.

#include <gtest/gtest.h>

#include <filesystem>

#include "bulletins_fixture.h"
#include "support/program_run.h"

namespace vestra {
namespace {

using testing::Expected;

class BulletinsProgram : public testing::BulletinsBoard {
 protected:
  testing::ProgramOutcome RunIt(const std::vector<std::string>& args) {
    std::filesystem::create_directories("c/www");
    return testing::RunProgram(VESTRA_BULLETINS_BINARY, scratch_.path(), args,
                               {"VESTRA_DRIVE_C=c"});
  }
};

TEST_F(BulletinsProgram, WritesTheBulletinsAndThePage) {
  const testing::ProgramOutcome outcome = RunIt({"c:\\pcb\\vestra.cfg", "c:\\www\\bulletins"});
  ASSERT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_EQ(outcome.screen,
            "vestra-bulletins: 7 entries of 2 listings, bulletins written to "
            "c:\\www\\bulletins\n");
  for (const char* name : {"TOPFILES.TXT", "UPLOADRS.TXT", "UPLOADRS.ANS"}) {
    EXPECT_EQ(Output(name), Expected(name)) << name;
  }
  for (const std::string& name : kBulletinFiles) {
    EXPECT_TRUE(testing::Exists("c/www/bulletins/" + name)) << name;
  }
}

TEST_F(BulletinsProgram, FailsWithAMissingConfig) {
  const testing::ProgramOutcome outcome = RunIt({"c:\\pcb\\none.cfg", "c:\\www\\bulletins"});
  EXPECT_EQ(outcome.status, code::kFileNotFound);
  EXPECT_FALSE(testing::Exists("c/www/bulletins"));
}

TEST_F(BulletinsProgram, ShowsItsUsage) {
  EXPECT_EQ(RunIt({"c:\\pcb\\vestra.cfg"}).status, 2);
  const testing::ProgramOutcome help = RunIt({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.screen.rfind("usage: vestra-bulletins CONFIG-FILE OUTPUT-FOLDER", 0), 0u);
  const testing::ProgramOutcome version = RunIt({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.screen.rfind("vestra-bulletins ", 0), 0u);
}

}  // namespace
}  // namespace vestra
