#include "textio/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace vestra {

namespace {

// The glyph of every code-page-437 byte as the board's screens show it. Byte 0 is shown
// as a blank; 1 to 31 and 127 are the pictures, never control characters.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The terminal is redrawn at most this often while the run goes on.
constexpr std::chrono::milliseconds kDrawInterval{33};

void AppendUtf8(char16_t glyph, std::string& out) {
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    out += static_cast<char>(0xC0 | (glyph >> 6));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

bool IsBlank(char byte) { return byte == ' ' || byte == '\0'; }

std::string_view WithoutTrailingBlanks(std::string_view row) {
  size_t length = row.size();
  while (length > 0 && IsBlank(row[length - 1])) --length;
  return row.substr(0, length);
}

// The last row that holds anything but blanks, 0 for a blank screen.
int LastUsedRow(const Screen& screen) {
  for (int row = Screen::kRows; row >= 1; --row) {
    if (!WithoutTrailingBlanks(screen.Row(row)).empty()) return row;
  }
  return 0;
}

std::string CursorTo(int row, int column = 1) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Writes bytes until all are out, the host takes no more without waiting (unless wait),
// or the reader went away; returns how many need not be written again. The screen must
// never end the run, not even through a reader that went away (no SIGPIPE reaches the
// program from here).
size_t WriteSome(int fd, std::string_view bytes, bool wait) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);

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
      done = bytes.size();
      break;
    }
    done += static_cast<size_t>(written);
  }

  if (broken_pipe && !was_pending) {
    timespec no_wait{};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return done;
}

// The terminal behind fd opened afresh, without waiting: a file description of its own,
// so that the shell's stays as it was. -1 when that cannot be had.
int OpenWithoutWaiting(int fd) {
  const char* name = ttyname(fd);
  if (name == nullptr) return -1;
  return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// The part of the screen the terminal can show: no more rows and columns than it has, so
// that a row it lacks is not drawn over its last one (a terminal of 24 rows would lose
// row 24 to the blank row 25). A terminal that does not tell its size shows the screen.
struct VisibleArea {
  int rows = Screen::kRows;
  int columns = Screen::kColumns;
};

VisibleArea VisibleAreaOf(int fd) {
  VisibleArea area;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return area;
  if (size.ws_row > 0) area.rows = std::min<int>(area.rows, size.ws_row);
  if (size.ws_col > 0) area.columns = std::min<int>(area.columns, size.ws_col);
  return area;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) AppendUtf8(kCp437[static_cast<unsigned char>(byte)], out);
  return out;
}

std::string ScreenPicture(const Screen& screen) {
  std::string picture;
  int last = LastUsedRow(screen);
  for (int row = 1; row <= last; ++row) {
    picture += Cp437ToUtf8(WithoutTrailingBlanks(screen.Row(row)));
    picture += '\n';
  }
  return picture;
}

TerminalDisplay::TerminalDisplay(int fd) : fd_(fd), live_(isatty(fd) == 1) {
  if (live_) own_fd_ = OpenWithoutWaiting(fd);
}

TerminalDisplay::~TerminalDisplay() {
  if (own_fd_ >= 0) close(own_fd_);
}

// A frame the terminal has not taken whole is finished before the next one begins; the
// run never waits for it.
void TerminalDisplay::Changed(const Screen& screen) {
  if (!live_) return;
  if (!unsent_.empty()) {
    Send(false);
    if (!unsent_.empty()) return;
  }
  if (started_ && std::chrono::steady_clock::now() - last_draw_ < kDrawInterval) return;
  Draw(screen, false);
}

void TerminalDisplay::Final(const Screen& screen) {
  final_ = true;
  if (!live_) {
    Emit(ScreenPicture(screen));
  } else if (VisibleAreaOf(fd_).rows < LastUsedRow(screen)) {
    // A terminal too short for the picture gets it as text from the top, so that it
    // scrolls: the last rows, where a run says how it ended, stay in view.
    Emit("\x1b[H\x1b[2J" + ScreenPicture(screen));
  } else {
    Draw(screen, true);
  }
}

// Each row is placed by its own cursor move and cleared behind its text, so an earlier
// longer row leaves nothing behind. A row that fills the terminal's width gets no clear:
// in the last column it would erase the row's last glyph. The size is asked anew for each
// frame, so a resized window is followed.
void TerminalDisplay::Draw(const Screen& screen, bool final) {
  VisibleArea area = VisibleAreaOf(fd_);
  std::string frame;
  if (!started_) frame += "\x1b[H\x1b[2J";
  for (int row = 1; row <= area.rows; ++row) {
    std::string_view text = WithoutTrailingBlanks(screen.Row(row)).substr(0, area.columns);
    frame += CursorTo(row);
    frame += Cp437ToUtf8(text);
    if (text.size() < static_cast<size_t>(area.columns)) frame += "\x1b[K";
  }
  if (final) {
    // The picture stays; the shell's prompt comes on the line after its last row.
    int last = std::min(LastUsedRow(screen), area.rows);
    frame += last == 0 ? CursorTo(1) : CursorTo(last) + "\r\n";
  } else {
    frame += CursorTo(std::min(screen.row(), area.rows), std::min(screen.column(), area.columns));
  }
  Emit(frame);
  started_ = true;
  last_draw_ = std::chrono::steady_clock::now();
}

void TerminalDisplay::Emit(const std::string& bytes) {
  unsent_ += bytes;
  // The final picture is waited for: it must reach the terminal before the run ends.
  Send(final_);
}

void TerminalDisplay::Send(bool wait) {
  // Without a description of its own the terminal is written as it is, waiting.
  int fd = own_fd_ >= 0 ? own_fd_ : fd_;
  unsent_.erase(0, WriteSome(fd, unsent_, wait || own_fd_ < 0));
}

void CapturedDisplay::Final(const Screen& screen) { picture_ = ScreenPicture(screen); }

}  // namespace vestra
