#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "textio/screen.h"

namespace vestra {

/// UTF-8 for code-page-437 bytes: 0 becomes a blank, 1 to 31 and 127 their CP437
/// pictures, 128 to 255 the CP437 characters. No control byte ever comes out.
std::string Cp437ToUtf8(std::string_view bytes);

/// The screen as text: rows 1 to the last row holding a byte other than 0 or 32, each
/// without its trailing blanks and followed by "\n", in UTF-8.
std::string ScreenPicture(const Screen& screen);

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
  void Changed(const Screen& screen) override;
  void Final(const Screen& screen) override;

 private:
  void Draw(const Screen& screen, bool final);
  void Emit(const std::string& bytes);
  /// Writes what the terminal has not taken yet, waiting for it only when wait.
  void Send(bool wait);

  int fd_;
  /// The terminal opened anew for writes that do not wait, or -1.
  int own_fd_ = -1;
  bool live_;
  bool final_ = false;
  std::string unsent_;
  bool started_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

/// Keeps the final picture for tests.
class CapturedDisplay : public Display {
 public:
  void Final(const Screen& screen) override;
  const std::string& picture() const { return picture_; }

 private:
  std::string picture_;
};

}  // namespace vestra
