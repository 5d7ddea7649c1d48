/*
 * Builds a text picture of the screen by finding the last used row first, then trimming and
 * converting the rows down to it.
 */
#include "host/display.h"

#include "host/cp437.h"

namespace vestra {

namespace {

bool IsBlank(char byte) { return byte == ' ' || byte == '\0'; }

}  // namespace

std::string_view WithoutTrailingBlanks(std::string_view row) {
  size_t length = row.size();
  while (length > 0 && IsBlank(row[length - 1])) --length;
  // The result points into the caller's bytes and lasts no longer than they do.
  return row.substr(0, length);
}

int LastUsedRow(const ScreenCells& cells) {
  for (int row = ScreenCells::kRows; row >= 1; --row) {
    if (!WithoutTrailingBlanks(cells.Row(row)).empty()) return row;
  }
  return 0;
}

std::string ScreenPicture(const ScreenCells& cells) {
  std::string picture;
  int last = LastUsedRow(cells);
  // A blank screen gives last = 0, so the loop never runs and the picture stays empty.
  for (int row = 1; row <= last; ++row) {
    picture += Cp437ToUtf8(WithoutTrailingBlanks(cells.Row(row)));
    picture += '\n';
  }
  return picture;
}

}  // namespace vestra
