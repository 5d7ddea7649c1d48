#include "posting/entry_key.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "posting/quick_entry_key.h"
#include "support/scan_forms.h"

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

template <typename Form>
class QuickEntryKeyTest : public ::testing::Test {};
TYPED_TEST_SUITE(QuickEntryKeyTest, testing::ScanForms, testing::FormName);

// The one-step key of each form: the key the byte rules give, for the same lines in
// every form, and always for a name before its extension and for a line under an entry.
TYPED_TEST(QuickEntryKeyTest, GivesTheByteRulesKeyForTheSameLines) {
  std::mt19937 random(1989);
  const std::string alphabet = std::string("AB9 *.,\0\xff\x80z", 12);
  for (int round = 0; round < 20000; ++round) {
    std::string line(12 + random() % 12, ' ');
    for (char& byte : line) byte = alphabet[random() % alphabet.size()];
    PackedKey packed;
    const bool answered = QuickEntryKeyOf<TypeParam>(line, packed);
    PackedKey portable;
    ASSERT_EQ(answered, QuickEntryKeyOf<scan::Portable>(line, portable)) << line;
    if (answered) {
      ASSERT_EQ(packed, PackKey(MakeEntryKey(line))) << line;
    }
  }
  for (const std::string& line :
       {std::string("GAME.ZIP  1234  07-01-89"), std::string("ABCDEFGHIJKLMNOP"),
        std::string(31, ' ') + "| U/L - ANN"}) {
    PackedKey packed;
    EXPECT_TRUE(QuickEntryKeyOf<TypeParam>(line, packed)) << line;
    EXPECT_EQ(packed, PackKey(MakeEntryKey(line))) << line;
  }
}

}  // namespace
}  // namespace vestra
