#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "host/display.h"

namespace vestra {

/// Standard output: drawn live with ANSI sequences (at most about 30 times a second)
/// when it is a terminal, otherwise printed once as a picture at the end. Live drawing
/// never waits on the terminal: what it does not take at once goes out on a later
/// change; only the final picture is waited for.
class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(int fd);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;
  void Changed(const ScreenCells& screen) override;
  void Final(const ScreenCells& screen) override;
  DisplayFailure failure() const override { return failure_; }

 private:
  void Draw(const ScreenCells& screen, bool final);
  void Emit(const std::string& bytes);
  /// Writes what the terminal has not taken yet, waiting for it only when wait.
  void Send(bool wait);
  /// Keeps ready what an interrupt writes: the cursor to the line below the last row
  /// drawn, nothing once the final picture is out; cut when a frame may be cut short.
  void PrepareForInterrupt(bool cut);

  int fd_;
  /// The terminal opened anew for writes that do not wait, or -1.
  int own_fd_ = -1;
  bool live_;
  bool final_ = false;
  std::string unsent_;
  bool started_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
  /// The last row in use of the last frame the terminal took whole, and of the frame
  /// being sent.
  int shown_row_ = 0;
  int drawing_row_ = 0;
  DisplayFailure failure_;
};

}  // namespace vestra
