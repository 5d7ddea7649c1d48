#include "textio/screen.h"

#include <algorithm>

#include "textio/text.h"
#include "textio/trap.h"

namespace vestra {

namespace {

void RequirePosition(int row, int column) {
  if (row < 1 || row > Screen::kRows || column < 1 || column > Screen::kColumns) {
    throw Failure{code::kIllegalFunctionCall};
  }
}

}  // namespace

Screen::Screen(Display* display) : display_(display) {
  for (int row = 1; row <= kRows; ++row) Blank(row);
}

void Screen::ClearScreen() {
  for (int row = 1; row <= kRows; ++row) Blank(row);
  row_ = 1;
  column_ = 1;
  Notify();
}

void Screen::MoveCursor(int row, int column) {
  RequirePosition(row, column);
  row_ = row;
  column_ = column;
}

void Screen::WriteText(std::string_view text) {
  Fit(text.size());
  PlaceText(text);
  Notify();
}

void Screen::WriteLine(std::string_view text) {
  Fit(text.size());
  PlaceText(text);
  NewLine();
  Notify();
}

// Shown for every pass and summary line: made in place. The trailing blank is part of
// the item when it is fitted on the row.
void Screen::WriteNumber(int value, bool line_end) {
  const NumberChars number(value);
  Fit(number.text().size() + 1);
  PlaceText(number.text());
  PlaceText(" ");
  if (line_end) NewLine();
  Notify();
}

void Screen::LineEnd() {
  NewLine();
  Notify();
}

unsigned char Screen::At(int row, int column) const {
  RequirePosition(row, column);
  return static_cast<unsigned char>(cells_[row - 1][column - 1]);
}

std::string_view Screen::Row(int row) const {
  RequirePosition(row, 1);
  return std::string_view(cells_[row - 1].data(), kColumns);
}

void Screen::Finish() {
  if (display_ != nullptr) display_->Final(*this);
}

// An item that does not fit on what is left of the row starts on the next one, unless
// the cursor already stands at the row's start. Behind column 80 no column is left.
void Screen::Fit(size_t length) {
  auto left = static_cast<size_t>(kColumns + 1 - column_);
  if (length > left && column_ != 1) NewLine();
}

void Screen::PlaceText(std::string_view text) {
  for (char byte : text) Place(static_cast<unsigned char>(byte));
}

// The wrap waits for the byte after column 80, so a row can be filled to its end and
// the cursor still stands on it.
void Screen::Place(unsigned char byte) {
  if (column_ > kColumns) NewLine();
  cells_[row_ - 1][column_ - 1] = static_cast<char>(byte);
  ++column_;
}

// On the scrolling area's last row, and on row 25 below it, rows 1 to 24 move up
// instead; row 25 itself never moves.
void Screen::NewLine() {
  column_ = 1;
  if (row_ < kScrollRows) {
    ++row_;
    return;
  }
  std::copy(cells_.begin() + 1, cells_.begin() + kScrollRows, cells_.begin());
  Blank(kScrollRows);
  row_ = kScrollRows;
}

void Screen::Blank(int row) { cells_[row - 1].fill(' '); }

void Screen::Notify() {
  if (display_ != nullptr) display_->Changed(*this);
}

}  // namespace vestra
