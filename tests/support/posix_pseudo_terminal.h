#pragma once

// A pseudo-terminal for the tests of what the program draws on a terminal: the terminal
// end is what the program writes to, the other end shows what it sent, byte for byte.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace vestra::testing {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0) return;
    // The bytes as the program sends them, without the line discipline's CR before LF.
    termios mode{};
    tcgetattr(terminal_, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal_, TCSANOW, &mode);
  }
  ~PseudoTerminal() {
    CloseTerminal();
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0 && terminal_ >= 0; }
  /// The end that shows what was sent to the terminal.
  int master() const { return master_; }
  /// The terminal a program writes to.
  int terminal() const { return terminal_; }
  /// Lets go of the terminal end once a child has it, so that the master end reports
  /// the end when the child is gone.
  void CloseTerminal() {
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
  }
  /// Hands the master end over to a caller that closes it.
  int TakeMaster() {
    int master = master_;
    master_ = -1;
    return master;
  }
  /// Gives the terminal the size of a terminal window.
  bool SetSize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return ioctl(terminal_, TIOCSWINSZ, &size) == 0;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

/// Everything the other end of fd has received so far, waiting briefly for it to arrive.
inline std::string Drain(int fd, int wait_ms = 50) {
  std::string received;
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, wait_ms) > 0 && (ready.revents & POLLIN) != 0) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  return received;
}

}  // namespace vestra::testing
