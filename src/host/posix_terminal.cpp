#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "host/posix_errors.h"
#include "host/posix_interrupt.h"
#include "host/posix_pipe_signal.h"
#include "host/terminal.h"
#include "host/terminal_frame.h"

namespace vestra {

namespace {

// The terminal is redrawn at most this often while the run goes on.
constexpr std::chrono::milliseconds kDrawInterval{33};

// Writes bytes until all are out, the host takes no more without waiting (unless wait),
// or the output refused them (*error then says why); returns how many need not be
// written again. The screen must never end the run, not even through a reader that went
// away (no SIGPIPE reaches the program from here).
size_t WriteSome(int fd, std::string_view bytes, bool wait, int* error) {
  HeldPipeSignal held;
  bool broken_pipe = false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) break;
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    if (written <= 0) {
      // Nobody takes these bytes: they count as written, so that nothing waits on them.
      broken_pipe = written < 0 && errno == EPIPE;
      *error = written < 0 ? errno : EIO;
      done = bytes.size();
      break;
    }
    done += static_cast<size_t>(written);
  }

  if (broken_pipe) held.TakeBack();
  return done;
}

// The terminal behind fd opened afresh, without waiting: a file description of its own,
// so that the shell's stays as it was. -1 when that cannot be had.
int OpenWithoutWaiting(int fd) {
  const char* name = ttyname(fd);
  if (name == nullptr) return -1;
  return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

VisibleArea VisibleAreaOf(int fd) {
  VisibleArea area;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return area;
  if (size.ws_row > 0) area.rows = std::min<int>(area.rows, size.ws_row);
  if (size.ws_col > 0) area.columns = std::min<int>(area.columns, size.ws_col);
  return area;
}

}  // namespace

TerminalDisplay::TerminalDisplay(int fd) : fd_(fd), live_(isatty(fd) == 1) {
  if (live_) own_fd_ = OpenWithoutWaiting(fd);
}

TerminalDisplay::~TerminalDisplay() {
  if (live_) PrepareInterruptOutput(fd_, "");
  if (own_fd_ >= 0) close(own_fd_);
}

// A frame the terminal has not taken whole is finished before the next one begins; the
// run never waits for it.
void TerminalDisplay::Changed(const ScreenCells& screen) {
  if (!live_) return;
  if (!unsent_.empty()) {
    Send(false);
    if (!unsent_.empty()) return;
  }
  if (started_ && std::chrono::steady_clock::now() - last_draw_ < kDrawInterval) return;
  Draw(screen, false);
}

void TerminalDisplay::Final(const ScreenCells& screen) {
  final_ = true;
  if (!live_) {
    Emit(ScreenPicture(screen));
  } else if (VisibleAreaOf(fd_).rows < LastUsedRow(screen)) {
    // A terminal too short for the picture gets it as text from the top, so that it
    // scrolls: the last rows, where a run says how it ended, stay in view.
    Emit(ScrollingPicture(screen));
  } else {
    Draw(screen, true);
  }
}

// The size is asked anew for each frame, so a resized window is followed.
void TerminalDisplay::Draw(const ScreenCells& screen, bool final) {
  VisibleArea area = VisibleAreaOf(fd_);
  std::string frame = TerminalFrame(screen, area, !started_, final);
  started_ = true;
  last_draw_ = std::chrono::steady_clock::now();
  drawing_row_ = std::min(LastUsedRow(screen), area.rows);
  Emit(frame);
}

void TerminalDisplay::Emit(const std::string& bytes) {
  unsent_ += bytes;
  // The final picture is waited for: it must reach the terminal before the run ends.
  Send(final_);
}

void TerminalDisplay::Send(bool wait) {
  // Without a description of its own the terminal is written as it is, waiting.
  int fd = own_fd_ >= 0 ? own_fd_ : fd_;
  // While the bytes go out, an interrupt may find them cut anywhere.
  PrepareForInterrupt(true);
  int error = 0;
  unsent_.erase(0, WriteSome(fd, unsent_, wait || own_fd_ < 0, &error));
  if (error != 0 && failure_.error == HostError::kNone) {
    failure_ = DisplayFailure{HostErrorFromErrno(error), std::strerror(error)};
  }
  if (unsent_.empty()) shown_row_ = drawing_row_;
  PrepareForInterrupt(!unsent_.empty());
}

// A frame cut short may have stopped inside an escape sequence, which a CAN byte ends;
// the rows it had begun to draw may reach further down than the last whole frame's.
void TerminalDisplay::PrepareForInterrupt(bool cut) {
  if (!live_) return;
  int fd = own_fd_ >= 0 ? own_fd_ : fd_;
  if (!started_ || (final_ && !cut)) return PrepareInterruptOutput(fd, "");
  std::string bytes = cut ? "\x18" : "";
  int row = cut ? std::max(shown_row_, drawing_row_) : shown_row_;
  bytes += row == 0 ? CursorTo(1) : CursorTo(row) + "\r\n";
  PrepareInterruptOutput(fd, bytes);
}

}  // namespace vestra
