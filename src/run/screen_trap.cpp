/*
 * Turns an error code into a screen message and does no more: Report neither ends the run nor
 * retries, so what follows a failure is left to its caller.
 */
#include "run/screen_trap.h"

namespace vestra {

void ScreenErrorTrap::Report(int error_code) {
  switch (error_code) {
    case code::kFileNotFound:
      screen_.MoveCursor(status_map::kMissingFile);
      screen_.WriteText(current_file_name());
      // The line end here carries the restart advice to the row below without a second cursor
      // move.
      screen_.WriteLine(" not found....");
      screen_.WriteLine("Check your setup and restart");
      break;
    case code::kFileAlreadyOpen:
      screen_.MoveCursor(status_map::kTrapMessage);
      screen_.WriteLine("File already open");
      break;
    case code::kSubscriptOutOfRange:
      screen_.MoveCursor(status_map::kTrapMessage);
      screen_.WriteLine("Subscript out of range");
      break;
    default:
      screen_.WriteText("Unrecoverable error--");
      screen_.WriteNumber(error_code, true);
      break;
  }
}

}  // namespace vestra
