#pragma once

#include <string>
#include <string_view>

namespace vestra {

/// What a display shows: 25 rows of 80 code-page-437 bytes, and the cursor.
class ScreenCells {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  /// The 80 bytes of a row, 1 to 25.
  virtual std::string_view Row(int row) const = 0;
  /// Where the next byte goes: row 1 to 25, column 1 to 81.
  virtual int row() const = 0;
  virtual int column() const = 0;

 protected:
  ~ScreenCells() = default;
};

/// Where the screen in memory is shown. Changed is called after every write, so an
/// implementation throttles; Final is called once, when the run ends.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Changed(const ScreenCells& cells) { (void)cells; }
  virtual void Final(const ScreenCells& cells) = 0;
};

/// A row without its trailing blanks (bytes 0 and 32).
std::string_view WithoutTrailingBlanks(std::string_view row);

/// The last row that holds anything but blanks, 0 for a blank screen.
int LastUsedRow(const ScreenCells& cells);

/// The screen as text: rows 1 to the last row holding a byte other than 0 or 32, each
/// without its trailing blanks and followed by "\n", in UTF-8.
std::string ScreenPicture(const ScreenCells& cells);

}  // namespace vestra
