#include "posting/entry_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "posting/entry_key.h"

namespace vestra {
namespace {

// A pass written short: "cont" is a continuation line of 31 blanks and "|"; a bare name
// such as ALPHA is the entry line ALPHA.ZIP; anything else stands as written.
std::vector<Text> Pass(const std::vector<std::string>& shorthand) {
  std::vector<Text> lines = {"(slot 0 is never used)"};
  for (const auto& line : shorthand) {
    if (line == "cont") {
      lines.push_back(std::string(31, ' ') + "|");
    } else if (!line.empty() && line.find_first_of(". \t") == std::string::npos) {
      lines.push_back(line + ".ZIP     1234  07-01-89  A file");
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

struct SearchCase {
  const char* name;
  std::vector<std::string> pass;
  const char* target;
  bool halving_finds;  // the halving search alone
  int slot;            // where FindEntry finds it, 0 for not found
};

TEST(FindEntry, FindsWhatTheHalvingSearchFindsAndWhatItMisses) {
  const std::vector<std::string> first = {"ALPHA", "cont", "BRAVO", "CHARLIE", "cont", "DELTA"};
  const std::vector<std::string> second = {"ALPHA", "cont", "DELTA", "cont",
                                           "cont",  "cont", "INDIA", "cont"};
  const SearchCase cases[] = {
      {"window from the upper bound", first, "DELTA", true, 6},
      {"window after a greater key", first, "ALPHA", true, 1},
      {"compare step then window", first, "BRAVO", true, 3},
      {"probe stands still", second, "ALPHA", false, 1},
      {"probe stands still again", second, "DELTA", false, 3},
      {"found in the first cycle", second, "INDIA", true, 7},
      {"not in the pass", second, "ZULU", false, 0},
      {"empty target", first, "", false, 0},
      {"empty pass", {}, "ALPHA", false, 0},
      {"one line: probe 0 moves to slot 1", {"GAME"}, "GAME", true, 1},
      {"case is not folded", {"GAME"}, "game", false, 0},
      {"higher slot of two equal keys", {"GAME", "GAME.ALB  1 x"}, "GAME", true, 2},
      {"short indent found by the window", {"ALPHA", "  ZED.TXT"}, "ZED", true, 2},
      {"the scan from the top passes over indented lines",
       {"  ALPHA.ZIP", "cont", "DELTA", "cont", "cont", "cont", "INDIA", "cont"},
       "ALPHA",
       false,
       0},
      {"a key beginning with a tab moves the probe", {"\tTAB.ZIP", "BETA"}, "BETA", true, 2},
      {"a tab key is still found", {"\tTAB.ZIP", "BETA"}, "\tTAB", true, 1},
  };
  for (const auto& c : cases) {
    std::vector<Text> lines = Pass(c.pass);
    int count = static_cast<int>(lines.size()) - 1;
    EntryFind halving = HalvingSearch(c.target, lines, count);
    EXPECT_EQ(halving.found, c.halving_finds) << c.name;
    EntryFind find = FindEntry(c.target, lines, count);
    EXPECT_EQ(find.found, c.slot != 0) << c.name;
    if (c.slot != 0) {
      EXPECT_EQ(find.slot, c.slot) << c.name;
    }
  }
}

// Files that share a name before the dot, each sought by its own name: only the entry of
// that name is taken, wherever the halving search steers.
TEST(FindEntry, ANameSoughtTakesOnlyTheEntryOfThatName) {
  const std::vector<std::string> squeezed = {"MODEM815.AQM  1 x", "cont", "MODEM815.ASM  2 x",
                                             "cont", "MODEMS.TXT  3 x"};
  const std::vector<std::string> many = {"TOOLS",
                                         "cont",
                                         "UPDATE.129  1 x",
                                         "cont",
                                         "UPDATE.CNV  1 x",
                                         "UPDATE.PAS  1 x",
                                         "cont",
                                         "cont",
                                         "UPDATE.ZIP  1 x",
                                         "cont",
                                         "VIEWER",
                                         "cont",
                                         "WALL",
                                         "XRAY",
                                         "cont",
                                         "YACHT",
                                         "ZEBRA"};
  struct NamedCase {
    const char* label;
    std::vector<std::string> pass;
    const char* target;
    const char* name;
    int slot;  // 0 for not found
  } cases[] = {
      {"the first of a pair", squeezed, "MODEM815", "MODEM815.AQM", 1},
      {"the second of a pair", squeezed, "MODEM815", "MODEM815.ASM", 3},
      {"no name: the key's find", squeezed, "MODEM815", "", 3},
      {"a name the pass does not hold", squeezed, "MODEM815", "MODEM815.LST", 0},
      {"one of four, first", many, "UPDATE", "UPDATE.129", 3},
      {"one of four, by the scan", many, "UPDATE", "UPDATE.CNV", 5},
      {"one of four, third", many, "UPDATE", "UPDATE.PAS", 6},
      {"one of four, last", many, "UPDATE", "UPDATE.ZIP", 9},
      {"the name ends at a tab", {"NOTES.TXT\t12 x"}, "NOTES", "NOTES.TXT", 1},
      {"the name is the whole line", {"ALONE.TXT"}, "ALONE", "ALONE.TXT", 1},
      {"a longer name is another", {"GAME.ZIPX  1 x"}, "GAME", "GAME.ZIP", 0},
  };
  for (const auto& c : cases) {
    std::vector<Text> lines = Pass(c.pass);
    const int count = static_cast<int>(lines.size()) - 1;
    const EntryFind find = FindEntry(c.target, lines, count, c.name);
    EXPECT_EQ(find.found, c.slot != 0) << c.label;
    if (c.slot != 0) {
      EXPECT_EQ(find.slot, c.slot) << c.label;
    }
  }
}

TEST(FindEntry, NeverLooksPastTheLineCount) {
  // Slots above the line count hold lines of an earlier pass.
  std::vector<Text> lines = Pass({"ALPHA", "BRAVO", "ZULU"});
  EXPECT_FALSE(FindEntry("ZULU", lines, 2).found);
  EXPECT_EQ(FindEntry("BRAVO", lines, 2).slot, 2);
}

// Generated passes: a find always has the target's key, lies in the pass, and an entry
// line with that key is never missed; a miss of the halving search gives the first one.
TEST(FindEntry, FindsEveryEntryOfGeneratedPasses) {
  std::mt19937 random(7);
  const std::vector<std::string> others = {"cont", "  B.TXT", "", "\tX", "|x"};
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> shorthand;
    int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      if (random() % 2) {
        shorthand.push_back(std::string(1, static_cast<char>('A' + random() % 6)));
      } else {
        shorthand.push_back(others[random() % others.size()]);
      }
    }
    std::vector<Text> lines = Pass(shorthand);
    std::string target(1, static_cast<char>('A' + random() % 7));
    int first_entry = 0;
    for (int slot = count; slot >= 1; --slot) {
      if (lines[slot][0] != ' ' && MakeEntryKey(lines[slot]) == target) first_entry = slot;
    }
    EntryFind halving = HalvingSearch(target, lines, count);
    EntryFind find = FindEntry(target, lines, count);
    if (find.found) {
      ASSERT_GE(find.slot, 1);
      ASSERT_LE(find.slot, count);
      ASSERT_EQ(MakeEntryKey(lines[find.slot]), target);
    }
    ASSERT_EQ(find.found, halving.found || first_entry != 0);
    if (!halving.found && first_entry != 0) {
      ASSERT_EQ(find.slot, first_entry);
    }
    if (halving.found) {
      ASSERT_EQ(find.slot, halving.slot);
    }
  }
}

// Generated passes of files that share keys: a find by name is always an entry line of
// that name, and such a line in the pass is never missed.
TEST(FindEntry, FindsEveryNamedEntryOfGeneratedPasses) {
  std::mt19937 random(11);
  const std::vector<std::string> extensions = {".ZIP", ".ARC", ".DOC"};
  const std::vector<std::string> others = {"cont", "  B.TXT", "", "|x"};
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> shorthand;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      if (random() % 2) {
        shorthand.push_back(std::string(1, static_cast<char>('A' + random() % 4)) +
                            extensions[random() % extensions.size()] + "  12 x");
      } else {
        shorthand.push_back(others[random() % others.size()]);
      }
    }
    std::vector<Text> lines = Pass(shorthand);
    const std::string target(1, static_cast<char>('A' + random() % 4));
    const std::string name = target + extensions[random() % extensions.size()];
    bool listed = false;
    for (int slot = 1; slot <= count; ++slot) listed |= EntryName(lines[slot]) == name;
    const EntryFind find = FindEntry(target, lines, count, name);
    ASSERT_EQ(find.found, listed);
    if (find.found) {
      ASSERT_EQ(EntryName(lines[find.slot]), name);
    }
  }
}

}  // namespace
}  // namespace vestra
