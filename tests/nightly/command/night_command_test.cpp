// The command line is read once into one value: what to do, and the words it is done
// with, cut and upper-cased as VESTRA's command line takes them.

#include "nightly/command/night_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestra {
namespace {

TEST(NightCommand, TakesEachFormAndRefusesWhatItDoesNot) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    NightAction action;
    bool taken;
    NightWords words;
  };
  const NightWords night{"C:\\PCB.CFG", "DOWNLOAD.TXT", {"/U", "/NL"}};
  const Case cases[] = {
      {"a night, lower case",
       {"c:\\pcb.cfg", "download.txt", "/u", "/nl"},
       NightAction::kNight,
       true,
       night},
      {"the words in one argument",
       {"c:\\pcb.cfg download.txt /u /nl"},
       NightAction::kNight,
       true,
       night},
      {"a fifth word is passed over",
       {"c:\\pcb.cfg", "download.txt", "/u", "/nl", "x"},
       NightAction::kNight,
       true,
       night},
      {"the check",
       {"--check", "c:\\pcb.cfg", "download.txt", "/u", "/nl"},
       NightAction::kCheck,
       true,
       night},
      {"one word", {"c:\\pcb.cfg"}, NightAction::kNight, false, {}},
      {"nothing", {}, NightAction::kNight, false, {}},
      {"an option where the log stands",
       {"c:\\pcb.cfg", "--chek", "download.txt"},
       NightAction::kNight,
       false,
       {}},
      {"an option where the config stands",
       {"--chek", "c:\\pcb.cfg", "download.txt"},
       NightAction::kNight,
       false,
       {}},
      {"--full is the preview's alone", {"c:\\pcb.cfg", "--full"}, NightAction::kNight, false, {}},
      {"the check of one word", {"--check", "c:\\pcb.cfg"}, NightAction::kCheck, false, {}},
      {"help", {"--help", "x"}, NightAction::kHelp, true, {}},
      {"version", {"--version"}, NightAction::kVersion, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NightCommand command = ParseNightCommand(c.args);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.taken, c.taken);
    EXPECT_EQ(command.words.config, c.words.config);
    EXPECT_EQ(command.words.log, c.words.log);
    EXPECT_EQ(command.words.switches, c.words.switches);
  }
}

TEST(NightCommand, APreviewTakesFullAnywhereAfterIt) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--preview", "--full", "c:\\pcb.cfg", "download.txt"},
        std::vector<std::string>{"--preview", "c:\\pcb.cfg", "download.txt", "--full"}}) {
    const NightCommand command = ParseNightCommand(args);
    EXPECT_EQ(command.action, NightAction::kPreview);
    EXPECT_TRUE(command.taken);
    EXPECT_TRUE(command.full);
    EXPECT_EQ(command.words.log, "DOWNLOAD.TXT");
    EXPECT_EQ(command.words.switches[0], "");
  }
  EXPECT_FALSE(ParseNightCommand({"--preview", "c:\\pcb.cfg", "download.txt"}).full);
}

TEST(NightCommand, ARestoreTakesOneBackupAndDryRunAnywhere) {
  struct Case {
    std::vector<std::string> args;
    bool taken;
    std::string backup;
    bool dry_run;
  };
  const Case cases[] = {
      {{"--restore"}, true, "", false},
      {{"--restore", "20261223-043000-01"}, true, "20261223-043000-01", false},
      {{"--restore", "--dry-run", "20261223-043000-01"}, true, "20261223-043000-01", true},
      {{"--restore", "20261223-043000-01", "--dry-run"}, true, "20261223-043000-01", true},
      // Not taken, but still a dry run: its screen says so.
      {{"--restore", "a", "b", "--dry-run"}, false, "", true},
      {{"--restore", "--newest"}, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no backup");
    const NightCommand command = ParseNightCommand(c.args);
    EXPECT_EQ(command.action, NightAction::kRestore);
    EXPECT_EQ(command.taken, c.taken);
    EXPECT_EQ(command.backup, c.backup);
    EXPECT_EQ(command.dry_run, c.dry_run);
  }
}

TEST(NightWords, SayUploadsOnlyAndTheChunksRunAsVestraTakesThem) {
  struct Case {
    std::array<Text, 2> switches;
    bool uploads_only;
    std::vector<std::string> run;
  };
  const Case cases[] = {
      {{"", ""}, false, {"C:\\PCB.CFG", "CHUNK"}},
      {{"/U", ""}, true, {"C:\\PCB.CFG", "CHUNK", "/U"}},
      {{"/NL", "/U"}, true, {"C:\\PCB.CFG", "CHUNK", "/NL", "/U"}},
      {{"/NL", ""}, false, {"C:\\PCB.CFG", "CHUNK", "/NL"}},
      {{"/X", "/NL"}, false, {"C:\\PCB.CFG", "CHUNK", "/X", "/NL"}},
  };
  for (const Case& c : cases) {
    const NightWords words{"C:\\PCB.CFG", "DOWNLOAD.TXT", c.switches};
    SCOPED_TRACE(c.switches[0] + " " + c.switches[1]);
    EXPECT_EQ(words.UploadsOnly(), c.uploads_only);
    EXPECT_EQ(words.RunArguments("CHUNK"), c.run);
  }
}

}  // namespace
}  // namespace vestra
