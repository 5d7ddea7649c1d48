/*
 * Checks how program arguments become settings: they are joined into one upper-cased tail, which
 * is split into words, and the words' positions decide the paths and switches. The tables pair
 * arguments with the exact result expected, so odd outcomes in them are rules to keep.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vestra {
namespace {

TEST(CommandTail, JoinsUpperCasesAndStopsAtCrOrNul) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  // Blanks before the first argument go, but one at the end stays. A CR or NUL also cuts off the
  // arguments after it, and byte E9 keeps its case.
  const Case cases[] = {
      {{}, ""},
      {{"c:\\pcb\\cfg", "download.txt"}, "C:\\PCB\\CFG DOWNLOAD.TXT"},
      {{"  lead", "x "}, "LEAD X "},
      {{"a\rb", "c"}, "A"},
      {{std::string("a\0b", 3), "c"}, "A"},
      {{"\xE9t\xE9", "/u"}, "\xE9T\xE9 /U"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTailOf(c.args), c.tail);
}

TEST(ParseCommandLine, TakesPathsAndSwitchesByPosition) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    std::string transactions;
    std::string uploads_switch;
    bool no_log;
  };
  // Only words three and four act as switches: /NL in either sets no_log, /U in either is stored,
  // otherwise word three is stored, so "a b /U /NL" gives "A" and false.
  const Case cases[] = {
      {{"cfg", "log"}, "CFG", "LOG", "", false},
      {{" \tcfg\t\t", "  log  "}, "CFG", "LOG", "", false},
      {{"cfg", "log", "/u"}, "CFG", "LOG", "/U", false},
      {{"cfg", "log", "/nl"}, "CFG", "LOG", "/NL", true},
      {{"cfg", "log", "/U", "/NL"}, "CFG", "LOG", "/U", true},
      {{"cfg", "log", "/NL", "/U"}, "CFG", "LOG", "/U", true},
      {{"cfg", "log", "x", "/U"}, "CFG", "LOG", "/U", false},
      {{"cfg", "log", "/NL", "x"}, "CFG", "LOG", "/NL", true},
      {{"cfg", "log", "/U", "/U"}, "CFG", "LOG", "/U", false},
      {{"cfg", "log", "a", "b", "/U", "/NL"}, "CFG", "LOG", "A", false},
      {{"/U", "log"}, "/U", "LOG", "", false},
  };
  for (const Case& c : cases) {
    testing::TestPlatform platform;
    RunState state(platform.platform());
    ASSERT_TRUE(ParseCommandLine(c.args, state));
    EXPECT_EQ(state.config_path, c.config);
    EXPECT_EQ(state.transaction_path, c.transactions);
    EXPECT_EQ(state.uploads_switch, c.uploads_switch);
    EXPECT_EQ(state.no_log, c.no_log);
  }
}

TEST(ParseCommandLine, FewerThanTwoWordsAsksForUsage) {
  // Two blank arguments still make no words.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"cfg"}, {"  ", "\t"}}) {
    testing::TestPlatform platform;
    RunState state(platform.platform());
    EXPECT_FALSE(ParseCommandLine(args, state));
  }
}

TEST(SplitWords, StopsAtTheMaximum) {
  // Words are stored from index 1, hence the extra element.
  std::array<Text, kMaxWords + 1> words;
  EXPECT_EQ(SplitWords("a b\tc  d e", 4, words), 4);
  EXPECT_EQ(words[1], "a");
  EXPECT_EQ(words[4], "d");
  std::array<Text, kMaxWords + 1> none;
  EXPECT_EQ(SplitWords(" \t ", 4, none), 0);
}

}  // namespace
}  // namespace vestra
