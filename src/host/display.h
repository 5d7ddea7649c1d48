#pragma once

#include <string>
#include <string_view>

#include "host/host_files.h"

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

/// A write of the screen that its output refused (a full disk, a reader gone): the first
/// one, in the program's terms and in the host's own words.
struct DisplayFailure {
  HostError error = HostError::kNone;
  std::string cause;
};

/// Where the screen in memory is shown. Changed is called after every write, so an
/// implementation throttles; Final is called once, when the run ends.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Changed(const ScreenCells& cells) { (void)cells; }
  virtual void Final(const ScreenCells& cells) = 0;
  /// Showing the screen never ends a run; its caller asks at the end whether it was shown.
  virtual DisplayFailure failure() const { return {}; }
};

/// Shows nothing: for a program that says what it did in a report of its own, and for a
/// look that runs the board's rules without a screen.
class NoDisplay : public Display {
 public:
  void Final(const ScreenCells&) override {}
};

/// A row without its trailing blanks (bytes 0 and 32).
std::string_view WithoutTrailingBlanks(std::string_view row);

/// The last row that holds anything but blanks, 0 for a blank screen.
int LastUsedRow(const ScreenCells& cells);

/// The screen as text: rows 1 to the last row holding a byte other than 0 or 32, each
/// without its trailing blanks and followed by "\n", in UTF-8.
std::string ScreenPicture(const ScreenCells& cells);

}  // namespace vestra
