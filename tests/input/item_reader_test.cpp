/*
 * Checks how bytes are split into log items, first through ReadItemFrom on a string and a
 * recording trap, then through ReadItem on a numbered channel. ItemsOf reads until the source is
 * at its end and expects no trap code on the way; the tests of failing reads catch the code with
 * EndCodeOf. The channel tests share the fixture's run state, where a file must be opened on a
 * channel before an item can come from it.
 */
#include "input/item_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::EndCodeOf;
using testing::InputTest;
using testing::RecordingTrap;
using testing::WriteFile;

/// Every item up to the end of the data.
std::vector<std::string> ItemsOf(const std::string& bytes) {
  StringSource source(bytes);
  RecordingTrap trap;
  std::vector<std::string> items;
  while (!source.AtEnd()) items.push_back(ReadItemFrom(source, trap));
  EXPECT_TRUE(trap.codes.empty());
  return items;
}

TEST(ReadItemTest, ReadsItemsByTheLogRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> items;
  };
  using S = std::string;
  // A separator closes the item before it and opens none at the end of the data, so ",," gives two
  // empty items, not three. A CR takes one LF after it along: in "a\r\r\nb" the first CR ends a,
  // and the second with its LF ends an empty item. Cases with NULs carry their length, as a
  // literal alone would be cut at the first one.
  const Case cases[] = {
      // Unquoted items, trimming.
      {S("a,b"), {"a", "b"}},
      {S("  a  ,b"), {"a", "b"}},
      {S("\t a \t ,b"), {"a \t", "b"}},
      {S(",,"), {"", ""}},
      {S("a,\r\n"), {"a", ""}},
      {S("a\"b\",c"), {"a\"b\"", "c"}},
      {S("\t\"a\""), {"\"a\""}},
      // Quoted items: everything up to the next quote, then blanks and one separator.
      {S("\"a, b\",c"), {"a, b", "c"}},
      {S("  \"a\r\nb \t\"\r\nc"), {"a\r\nb \t", "c"}},
      {S("\"ab\"  ,c"), {"ab", "c"}},
      {S("\"ab\"cd,e"), {"ab", "cd", "e"}},
      {S("\"ab\"\"cd\""), {"ab", "cd"}},
      {S("\"ab\"\rc"), {"ab", "c"}},
      {S("\"ab\"\nc"), {"ab", "c"}},
      {S("\"ab\" \r\n\r\n"), {"ab", ""}},
      {S("\"\",x"), {"", "x"}},
      {S("\"ab"), {"ab"}},
      // Line ends.
      {S("a\rb"), {"a", "b"}},
      {S("a\r\nb"), {"a", "b"}},
      {S("a\r\rb"), {"a", "", "b"}},
      {S("a\r\r\nb"), {"a", "", "b"}},
      {S("a\nb"), {"ab"}},
      {S("a\n\rb"), {"ab"}},
      {S("a\n\r\rb"), {"a", "b"}},
      {S("a\n\n\rb,c"), {"ab", "c"}},
      {S("a\n,b"), {"a", "b"}},
      {S("\r\n\r\n"), {"", ""}},
      // NULs are dropped, also between CR and LF and between LF and CR.
      {S("a\0b,c\0", 6), {"ab", "c"}},
      {S("a\r\0\nb", 5), {"a", "b"}},
      {S("a\n\0\rb", 5), {"ab"}},
      {S("\0\"x\0y\"\0,z", 9), {"xy", "z"}},
      {S("\"x\"\r\0\ny", 7), {"x", "y"}},
      // Ctrl-Z is the end of the data.
      {S("a\x1A"
         "b,c"),
       {"a"}},
      {S("\"a\x1A"
         "b\",c"),
       {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemsOf(c.bytes), c.items) << ::testing::PrintToString(c.bytes);
  }
}

TEST(ReadItemTest, NoItemLeftRaises62) {
  // Blanks and NULs alone make no item, and neither does anything behind a leading \x1A.
  const std::string cases[] = {"", "   ", std::string(" \0 \0", 4),
                               "\x1A"
                               "a,b"};
  for (const std::string& bytes : cases) {
    StringSource source(bytes);
    RecordingTrap trap;
    EXPECT_EQ(EndCodeOf([&] { ReadItemFrom(source, trap); }), code::kInputPastEnd)
        << ::testing::PrintToString(bytes);
    // One failed read must reach the trap exactly once.
    EXPECT_EQ(trap.codes, std::vector<int>{code::kInputPastEnd});
  }
}

using ReadItemChannelTest = InputTest;

TEST_F(ReadItemChannelTest, ReadsFromAChannelOpenForReading) {
  // The 12 bytes include the NUL between CR and LF, which must not turn one line end into two: d
  // follows c with no empty item between.
  WriteFile("log.txt", std::string("\"a,b\" ,c\r\0\nd", 12));
  state().channels.OpenFile("log.txt", 1, FileMode::kReading);
  EXPECT_EQ(ReadItem(state(), 1), "a,b");
  EXPECT_EQ(ReadItem(state(), 1), "c");
  EXPECT_EQ(ReadItem(state(), 1), "d");
  EXPECT_EQ(EndCodeOf([&] { ReadItem(state(), 1); }), code::kInputPastEnd);
}

TEST_F(ReadItemChannelTest, ChannelWithoutFileOrOpenForWritingFails) {
  EXPECT_EQ(EndCodeOf([&] { ReadItem(state(), 1); }), code::kBadFileNumber);
  // A channel open for writing does have a file, so reading it gives 62 and not the 52 of a
  // channel without one.
  state().channels.OpenFile("out.txt", 2, FileMode::kWriting);
  EXPECT_EQ(EndCodeOf([&] { ReadItem(state(), 2); }), code::kInputPastEnd);
}

}  // namespace
}  // namespace vestra
