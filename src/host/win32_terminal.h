#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "host/display.h"

namespace vestra {

/// Standard output on Windows: a console gets the screen drawn live with virtual-terminal
/// sequences in UTF-8 (at most about 30 times a second) and keeps the final picture;
/// anything else (a file, a pipe) gets the final picture once, as text, the same bytes
/// as on any other host. The console's modes and code page are put back at the end.
class ConsoleDisplay : public Display {
 public:
  ConsoleDisplay();
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;
  void Changed(const ScreenCells& screen) override;
  void Final(const ScreenCells& screen) override;
  DisplayFailure failure() const override { return failure_; }

 private:
  void Draw(const ScreenCells& screen, bool final);
  /// Writes bytes, keeping the first failure.
  void Write(std::string_view bytes);

  void* out_;
  bool live_ = false;
  bool started_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
  DisplayFailure failure_;
};

/// Puts the console's cursor on the line below the last row drawn and its modes back,
/// for a run that is ended from outside; nothing when no screen was drawn live.
void LeaveConsoleForInterrupt();

}  // namespace vestra
