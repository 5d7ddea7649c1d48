#include "posting/entry_key.h"

#include <gtest/gtest.h>

#include <random>

namespace vestra {
namespace {

struct KeyCase {
  const char* line;
  const char* key;
};

TEST(MakeEntryKey, TakesTheNameBeforeItsExtension) {
  const KeyCase cases[] = {
      {"GAME.ZIP     1234  07-01-89  A game", "GAME"},
      {"GAME.ALB", "GAME"},
      {"*GAME.ZIP, U/L ANN", "GAME"},
      {"******ABCDEFGH.ZIP", "ABCDEFG"},  // each mark uses up one of the 13 positions
      {"README, U/L ANN", "README"},      // a name without extension ends at its comma
      {"README", "README"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLM"},
      {"                               | of skill", ""},
      {".HIDDEN", ""},
      {",X", ""},
      {"", ""},
      {"game.zip", "game"},
      {"A\tB.ZIP", "A\tB"},
      {"A B*C.ZIP", "ABC"},
      {"  XY.Z", "XY"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeEntryKey(c.line), c.key) << c.line;
  }
}

TEST(MakeEntryKey, ComparesEqualWithoutBuildingTheKey) {
  std::mt19937 random(42);
  const std::string alphabet = "AB .,*\t";
  for (int i = 0; i < 20000; ++i) {
    std::string line, key;
    for (int n = static_cast<int>(random() % 16); n > 0; --n) line += alphabet[random() % 7];
    for (int n = static_cast<int>(random() % 4); n > 0; --n) key += alphabet[random() % 2];
    EXPECT_EQ(EntryKeyEquals(line, key), MakeEntryKey(line) == key) << line << "|" << key;
  }
}

// The one-step scan of long lines is made from the same byte classes as the byte rules:
// every byte, at the start of the name, inside it and at its last position, gives the
// key the byte rules give.
TEST(PackedEntryKey, EveryByteIsClassedAsTheByteRulesClassIt) {
  const std::string tail = ".ZIP  1234  07-01-89";
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    for (const std::string& line :
         {std::string(1, byte) + "BCD" + tail, "AB" + std::string(1, byte) + "CD" + tail,
          "ABCDEFGHIJKL" + std::string(1, byte) + tail}) {
      EXPECT_EQ(PackedEntryKey(line), PackKey(MakeEntryKey(line))) << "byte " << value;
    }
  }
}

}  // namespace
}  // namespace vestra
