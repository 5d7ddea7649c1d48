/*
 * Checks a text screen whose rows and columns count from 1 and which is 80 columns wide, by moving
 * the cursor, writing, and reading back cells, rows and cursor. Each test builds its own Screen,
 * so no state passes between tests. The cases share one rule: a full row leaves the cursor at
 * column 81, and the move to the next row waits for more text or a line end. Scrolling moves rows
 * 1 to 24 and leaves row 25 alone.
 */
#include "textio/screen.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/screen_rows.h"
#include "textio/trap.h"

namespace vestra {
namespace {

using testing::RowText;

// Counts the calls a Screen makes to its display and ignores the cells passed.
class CountingDisplay : public Display {
 public:
  void Changed(const ScreenCells&) override { ++changes; }
  void Final(const ScreenCells&) override { ++finals; }
  int changes = 0;
  int finals = 0;
};

// n must not be negative: the cast would turn it into a huge length and std::string would throw.
std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Every row of the screen holds its own number at its start.
void LabelRows(Screen& screen) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    screen.MoveCursor(row, 1);
    // WriteText, not WriteLine: a line end on row 24 or 25 would scroll the labels already
    // written.
    screen.WriteText("row" + std::to_string(row));
  }
}

TEST(ScreenTest, StartsBlankWithTheCursorHome) {
  Screen screen;
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(screen.Row(row), Blanks(80));
}

TEST(ScreenTest, ClearScreenBlanksAllRowsAndHomesTheCursor) {
  Screen screen;
  LabelRows(screen);
  screen.ClearScreen();
  for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(screen.Row(row), Blanks(80));
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
}

TEST(ScreenTest, MoveCursorStaysOnTheScreen) {
  Screen screen;
  screen.MoveCursor(25, 80);
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 80);
  struct Case {
    int row, column;
  };
  for (const Case& c : std::vector<Case>{{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
    try {
      screen.MoveCursor(c.row, c.column);
      ADD_FAILURE() << c.row << "," << c.column << " was taken";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, code::kIllegalFunctionCall);
    }
  }
  // The refused moves must leave the cursor where the last good one put it.
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 80);
}

TEST(ScreenTest, TextThatDoesNotFitStartsOnTheNextRow) {
  struct Case {
    int row, column, length;
    int first_row, first_column;  // where the first byte goes
    int end_row, end_column;      // the cursor afterwards
  };
  // From column 45, 36 bytes end at 45 + 36 - 1 = 80 and stay; 37 would need column 81, so the
  // whole text moves to row 20.
  for (const Case& c : std::vector<Case>{
           {19, 45, 36, 19, 45, 19, 81},  // fills the row to column 80 exactly
           {19, 45, 37, 20, 1, 20, 38},
           {5, 80, 1, 5, 80, 5, 81},
           {5, 80, 2, 6, 1, 6, 3},
           {5, 1, 100, 5, 1, 6, 21},  // from column 1 a long text wraps in place
           {5, 10, 0, 5, 10, 5, 10},
           {24, 50, 40, 24, 1, 24, 41},  // the line end first scrolls
       }) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column << " length " << c.length);
    Screen screen;
    screen.MoveCursor(c.row, c.column);
    screen.WriteText(std::string(static_cast<size_t>(c.length), 'x'));
    if (c.length > 0) {
      EXPECT_EQ(screen.At(c.first_row, c.first_column), 'x');
    }
    // The blank to the left shows that the text starts here and not earlier; column 1 has no such
    // neighbour.
    if (c.first_column > 1) {
      EXPECT_EQ(screen.At(c.first_row, c.first_column - 1), ' ');
    }
    EXPECT_EQ(screen.row(), c.end_row);
    EXPECT_EQ(screen.column(), c.end_column);
  }
}

TEST(ScreenTest, WrapAfterColumn80WaitsForTheNextByte) {
  Screen screen;
  screen.MoveCursor(19, 45);
  screen.WriteLine(std::string(36, 'p'));
  EXPECT_EQ(RowText(screen, 19), Blanks(44) + std::string(36, 'p'));
  // Row 20, not 21: the full row and the line end together move the cursor down only once.
  EXPECT_EQ(screen.row(), 20);
  EXPECT_EQ(screen.column(), 1);

  // Without the line end, the next text is fitted as if no column were left.
  screen.MoveCursor(10, 71);
  screen.WriteText("0123456789");
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 81);
  screen.WriteText("ab");
  EXPECT_EQ(RowText(screen, 11), "ab");
  EXPECT_EQ(screen.column(), 3);
}

TEST(ScreenTest, LineEndOnTheLastRowsScrollsRowsOneTo24) {
  for (int start_row : {24, 25}) {
    SCOPED_TRACE(start_row);
    Screen screen;
    LabelRows(screen);
    screen.MoveCursor(start_row, 5);
    screen.LineEnd();
    EXPECT_EQ(RowText(screen, 1), "row2");
    EXPECT_EQ(RowText(screen, 23), "row24");
    EXPECT_EQ(RowText(screen, 24), "");
    EXPECT_EQ(RowText(screen, 25), "row25");
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.column(), 1);
  }
}

TEST(ScreenTest, WrapOnRow24Scrolls) {
  Screen screen;
  LabelRows(screen);
  screen.MoveCursor(24, 1);
  // The 81st byte forces the scroll, which carries the full row of a's up to row 23 before b is
  // written.
  screen.WriteText(std::string(80, 'a') + "b");
  EXPECT_EQ(RowText(screen, 22), "row23");
  EXPECT_EQ(RowText(screen, 23), std::string(80, 'a'));
  EXPECT_EQ(RowText(screen, 24), "b");
  EXPECT_EQ(RowText(screen, 25), "row25");
}

TEST(ScreenTest, WriteNumberIsOneItemWithSignAndTrailingBlank) {
  struct Case {
    int value;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0, " 0 "},
                                         {-32768, "-32768 "},
                                         {500, " 500 "},
                                         {-3, "-3 "},
                                         {32767, " 32767 "},
                                         {std::numeric_limits<int>::min(), "-2147483648 "},
                                         {std::numeric_limits<int>::max(), " 2147483647 "}}) {
    Screen screen;
    screen.WriteNumber(c.value, false);
    // One cell more than the text is compared, so an extra digit would show; the column check
    // catches an extra blank.
    EXPECT_EQ(std::string(screen.Row(1)).substr(0, c.text.size() + 1), c.text + " ");
    EXPECT_EQ(screen.column(), static_cast<int>(c.text.size()) + 1) << c.value;
  }

  // Five bytes with three columns left: the trailing blank counts.
  Screen screen;
  screen.MoveCursor(3, 78);
  screen.WriteNumber(500, true);
  EXPECT_EQ(RowText(screen, 3), "");
  // RowText drops trailing blanks, so the one after 500 is not seen here.
  EXPECT_EQ(RowText(screen, 4), " 500");
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.column(), 1);
}

TEST(ScreenTest, LabelAndValueAreFittedSeparately) {
  Screen screen;
  screen.MoveCursor(7, 70);
  screen.WriteText("Records:");    // columns 70 to 77
  screen.WriteNumber(123, false);  // five bytes, three left
  // Fitted as one item of 13 bytes, the label would have moved to row 8 too.
  EXPECT_EQ(RowText(screen, 7), Blanks(69) + "Records:");
  EXPECT_EQ(RowText(screen, 8), " 123");
}

TEST(ScreenTest, KeepsEveryByteAsWritten) {
  Screen screen;
  // The explicit length keeps the bytes after the NUL.
  screen.WriteText(std::string("\x01\x00\x1b\xff", 4));
  EXPECT_EQ(screen.At(1, 1), 0x01);
  EXPECT_EQ(screen.At(1, 2), 0x00);
  EXPECT_EQ(screen.At(1, 3), 0x1b);
  // At must give the byte as unsigned; a signed char would compare as -1.
  EXPECT_EQ(screen.At(1, 4), 0xff);
}

TEST(ScreenTest, TellsTheDisplayOncePerOperation) {
  // Declared before the screen, so it is destroyed after the screen that points to it.
  CountingDisplay display;
  Screen screen(&display);
  screen.ClearScreen();
  // 200 bytes cover three rows, yet count as one change.
  screen.WriteText(std::string(200, 'x'));
  screen.WriteLine("line");
  screen.WriteNumber(-5, true);
  screen.LineEnd();
  EXPECT_EQ(display.changes, 5);
  EXPECT_EQ(display.finals, 0);
  screen.Finish();
  EXPECT_EQ(display.finals, 1);
}

}  // namespace
}  // namespace vestra
