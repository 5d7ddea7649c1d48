#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/display.h"

namespace vestra {

/// A place on the screen: row 1 to 25, column 1 to 80.
struct ScreenSpot {
  int row;
  int column;
};

/// The 25 x 80 text screen of code-page-437 bytes with its cursor.
class Screen : public ScreenCells {
 public:
  static constexpr int kScrollRows = 24;

  explicit Screen(Display* display = nullptr);

  /// Blanks all 25 rows; cursor to row 1, column 1.
  void ClearScreen();
  /// Row 1 to 25, column 1 to 80; anything else raises 5.
  void MoveCursor(int row, int column);
  void MoveCursor(ScreenSpot spot) { MoveCursor(spot.row, spot.column); }
  /// Applies the fitting rule to the text as one item, then places its bytes.
  void WriteText(std::string_view text);
  /// WriteText, then a line end.
  void WriteLine(std::string_view text);
  /// The sign position, the digits and a trailing blank, as one item.
  void WriteNumber(int value, bool line_end);
  /// Column 1 of the next row; on row 24 (or 25) rows 1 to 24 scroll up.
  void LineEnd();

  int row() const override { return row_; }
  /// 81 once a byte has been placed in column 80 and no further byte or line end came.
  int column() const override { return column_; }
  unsigned char At(int row, int column) const;
  /// The 80 bytes of a row.
  std::string_view Row(int row) const override;

  /// Shows the final picture; called once, when the run ends.
  void Finish();

 private:
  void Fit(size_t length);
  void PlaceText(std::string_view text);
  void Place(unsigned char byte);
  void NewLine();
  void Blank(int row);
  void Notify();

  std::array<std::array<char, kColumns>, kRows> cells_;
  int row_ = 1;
  int column_ = 1;
  Display* display_;
};

}  // namespace vestra
