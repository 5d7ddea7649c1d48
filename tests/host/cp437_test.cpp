#include "host/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/screen.h"

namespace vestra {
namespace {

TEST(Cp437ToUtf8Test, ShowsEveryByteAsItsGlyph) {
  struct Case {
    std::string bytes;
    const char* utf8;
  };
  for (const Case& c :
       std::vector<Case>{{std::string(1, '\0'), " "}, {"\x01", "\u263A"}, {"\x07", "\u2022"},
                         {"\x0a", "\u25D9"},          {"\x0d", "\u266A"}, {"\x1b", "\u2190"},
                         {"\x1f", "\u25BC"},          {"\x7f", "\u2302"}, {"A~ ", "A~ "},
                         {"\x80", "\u00C7"},          {"\xb0", "\u2591"}, {"\xba", "\u2551"},
                         {"\xbb", "\u2557"},          {"\xbc", "\u255D"}, {"\xc8", "\u255A"},
                         {"\xc9", "\u2554"},          {"\xcd", "\u2550"}, {"\xdb", "\u2588"},
                         {"\xe0", "\u03B1"},          {"\xe1", "\u00DF"}, {"\xfe", "\u25A0"},
                         {"\xff", "\u00A0"}}) {
    EXPECT_EQ(Cp437ToUtf8(c.bytes), c.utf8)
        << static_cast<int>(static_cast<unsigned char>(c.bytes[0]));
  }
}

TEST(Cp437ToUtf8Test, NoByteComesOutAsAControlByte) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string glyph = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    ASSERT_FALSE(glyph.empty()) << byte;
    for (char out : glyph) {
      auto value = static_cast<unsigned char>(out);
      EXPECT_TRUE(value >= 32 && value != 127) << "byte " << byte;
    }
  }
}

TEST(ScreenPictureTest, RowsUpToTheLastUsedOneWithoutTrailingBlanks) {
  Screen screen;
  EXPECT_EQ(ScreenPicture(screen), "");

  screen.WriteText("AB  ");
  screen.MoveCursor(3, 1);
  screen.WriteText(std::string("C\0D\0\0  \0", 8));
  screen.MoveCursor(4, 1);
  screen.WriteText(std::string("   \0\0", 5));  // blank to the eye: not a used row
  screen.MoveCursor(2, 80);
  screen.WriteText("\xc9");
  EXPECT_EQ(ScreenPicture(screen), "AB\n" + std::string(79, ' ') + "\u2554\nC D\n");
}

// Windows names are UTF-16: every byte a board name can hold goes there and back, and a
// character no byte stands for has no board spelling.
TEST(Cp437ToUtf16Test, EveryNameByteGoesThereAndBack) {
  std::string bytes;
  for (int byte = 32; byte < 256; ++byte) bytes += static_cast<char>(byte);
  std::u16string wide = Cp437ToUtf16(bytes);
  ASSERT_EQ(wide.size(), bytes.size());
  EXPECT_EQ(wide[0x41 - 32], u'A');
  EXPECT_EQ(wide[0x81 - 32], u'\u00FC');
  std::string back;
  ASSERT_TRUE(Utf16ToCp437(wide, &back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(Cp437ByteOf(u' '), 32);
  EXPECT_EQ(Cp437ByteOf(u'\u263A'), 1);

  back = "kept";
  EXPECT_FALSE(Utf16ToCp437(u"caf\u00E9\u20AC", &back));
  EXPECT_EQ(back, "kept");
  EXPECT_EQ(Cp437ByteOf(u'\u20AC'), -1);
  EXPECT_EQ(Cp437ByteOf(u'\t'), -1);
}

}  // namespace
}  // namespace vestra
