#include "host/terminal_frame.h"

#include <algorithm>

#include "host/cp437.h"

namespace vestra {

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Each row is placed by its own cursor move and cleared behind its text, so an earlier
// longer row leaves nothing behind. A row that fills the terminal's width gets no clear:
// in the last column it would erase the row's last glyph.
std::string TerminalFrame(const ScreenCells& screen, VisibleArea area, bool first, bool final) {
  std::string frame;
  if (first) frame += "\x1b[H\x1b[2J";
  for (int row = 1; row <= area.rows; ++row) {
    std::string_view text = WithoutTrailingBlanks(screen.Row(row)).substr(0, area.columns);
    frame += CursorTo(row);
    frame += Cp437ToUtf8(text);
    if (text.size() < static_cast<size_t>(area.columns)) frame += "\x1b[K";
  }
  if (final) {
    // The picture stays; the shell's prompt comes on the line after its last row.
    int last = std::min(LastUsedRow(screen), area.rows);
    frame += last == 0 ? CursorTo(1) : CursorTo(last) + "\r\n";
  } else {
    frame += CursorTo(std::min(screen.row(), area.rows), std::min(screen.column(), area.columns));
  }
  return frame;
}

std::string ScrollingPicture(const ScreenCells& screen) {
  return "\x1b[H\x1b[2J" + ScreenPicture(screen);
}

}  // namespace vestra
