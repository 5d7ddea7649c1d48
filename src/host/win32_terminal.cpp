#include "host/win32_terminal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string_view>

#include "host/terminal_frame.h"
#include "host/win32_errors.h"

namespace vestra {

namespace {

// The console is redrawn at most this often while the run goes on.
constexpr std::chrono::milliseconds kDrawInterval{33};

// The last row a live frame drew, for a run ended from outside; 0 while none was.
std::atomic<int> last_row_drawn{0};
// The console's own mode and code page while the screen is drawn live (0: none kept).
std::atomic<unsigned long> kept_mode{0};
std::atomic<unsigned int> kept_code_page{0};

void PutConsoleBack(HANDLE out) {
  unsigned int code_page = kept_code_page.exchange(0);
  if (code_page == 0) return;
  SetConsoleOutputCP(code_page);
  SetConsoleMode(out, kept_mode);
}

// Writes every byte, or as many as the reader takes; returns why the rest was refused, or
// 0. The screen never ends the run, not even through a reader that went away.
DWORD WriteAll(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(out, bytes.data(), size, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

// The system's own words for an error, without the line end it puts after them.
std::string ErrorWords(DWORD error) {
  char* words = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&words), 0, nullptr);
  std::string text = length > 0 ? std::string(words, length) : "error " + std::to_string(error);
  if (words != nullptr) LocalFree(words);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

VisibleArea VisibleAreaOf(HANDLE out) {
  VisibleArea area;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return area;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows > 0) area.rows = std::min(area.rows, rows);
  if (columns > 0) area.columns = std::min(area.columns, columns);
  return area;
}

}  // namespace

ConsoleDisplay::ConsoleDisplay() : out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  DWORD mode = 0;
  if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE || !GetConsoleMode(out_, &mode)) return;
  // A console that takes no virtual-terminal sequences cannot be drawn on: it gets the
  // picture as text at the end.
  if (!SetConsoleMode(out_, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    return;
  live_ = true;
  kept_mode = mode;
  kept_code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
}

ConsoleDisplay::~ConsoleDisplay() {
  if (live_) PutConsoleBack(out_);
}

void ConsoleDisplay::Changed(const ScreenCells& screen) {
  if (!live_) return;
  if (started_ && std::chrono::steady_clock::now() - last_draw_ < kDrawInterval) return;
  Draw(screen, false);
}

void ConsoleDisplay::Final(const ScreenCells& screen) {
  if (!live_) {
    Write(ScreenPicture(screen));
  } else if (VisibleAreaOf(out_).rows < LastUsedRow(screen)) {
    Write(ScrollingPicture(screen));
  } else {
    Draw(screen, true);
  }
  last_row_drawn = 0;
}

// The size is asked anew for each frame, so a resized window is followed.
void ConsoleDisplay::Draw(const ScreenCells& screen, bool final) {
  VisibleArea area = VisibleAreaOf(out_);
  Write(TerminalFrame(screen, area, !started_, final));
  started_ = true;
  last_draw_ = std::chrono::steady_clock::now();
  last_row_drawn = std::max(last_row_drawn.load(), std::min(LastUsedRow(screen), area.rows));
}

void ConsoleDisplay::Write(std::string_view bytes) {
  DWORD error = WriteAll(out_, bytes);
  if (error != 0 && failure_.error == HostError::kNone) {
    failure_ = DisplayFailure{HostErrorFromWin32(error), ErrorWords(error)};
  }
}

void LeaveConsoleForInterrupt() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  int last = last_row_drawn.exchange(0);
  if (last != 0) WriteAll(out, CursorTo(last) + "\r\n");
  PutConsoleBack(out);
}

}  // namespace vestra
