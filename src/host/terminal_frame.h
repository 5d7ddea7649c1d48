#pragma once

#include <string>

#include "host/display.h"

namespace vestra {

/// The part of the screen a terminal can show: no more rows and columns than it has, so
/// that a row it lacks is not drawn over its last one (a terminal of 24 rows would lose
/// row 24 to the blank row 25). A terminal that does not tell its size shows the screen.
struct VisibleArea {
  int rows = ScreenCells::kRows;
  int columns = ScreenCells::kColumns;
};

/// The sequence that puts the cursor on row and column, from 1.
std::string CursorTo(int row, int column = 1);

/// One frame of the screen as ANSI sequences and UTF-8: the terminal cleared first when
/// first, the cursor where the screen has it, or, when final, on the line after the
/// picture, which stays.
std::string TerminalFrame(const ScreenCells& screen, VisibleArea area, bool first, bool final);

/// The final picture for a terminal too short for it: as text from the top, so that it
/// scrolls and the last rows, where a run says how it ended, stay in view.
std::string ScrollingPicture(const ScreenCells& screen);

}  // namespace vestra
