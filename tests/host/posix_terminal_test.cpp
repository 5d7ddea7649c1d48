#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/terminal.h"
#include "support/captured_display.h"
#include "support/posix_pseudo_terminal.h"
#include "textio/screen.h"

namespace vestra {
namespace {

using testing::Drain;

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class Pipe {
 public:
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    read_end = ends[0];
    write_end = ends[1];
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    close(write_end);
  }
  int read_end;
  int write_end;
};

TEST(TerminalDisplayTest, NotATerminalPrintsThePictureOnceAtTheEnd) {
  Pipe pipe;
  fcntl(pipe.read_end, F_SETFL, O_NONBLOCK);
  TerminalDisplay display(pipe.write_end);
  Screen screen(&display);
  screen.ClearScreen();
  screen.WriteLine("VESTRA");
  for (int i = 0; i < 50; ++i) screen.WriteNumber(i, false);
  EXPECT_EQ(Drain(pipe.read_end, 0), "");

  screen.Finish();
  EXPECT_EQ(Drain(pipe.read_end), ScreenPicture(screen));
}

TEST(TerminalDisplayTest, AReaderThatWentAwayDoesNotEndTheRun) {
  Pipe pipe;
  close(pipe.read_end);
  pipe.read_end = -1;
  TerminalDisplay display(pipe.write_end);
  Screen screen(&display);
  screen.WriteText("nobody reads this");
  screen.Finish();  // a SIGPIPE would end the test program here

  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

// Every frame places row 25 once.
const std::string kFrame = "\x1b[25;1H";

class LiveTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    master_ = pty_.master();
    terminal_ = pty_.terminal();
  }
  void SetSize(int rows, int columns) { ASSERT_TRUE(pty_.SetSize(rows, columns)); }
  testing::PseudoTerminal pty_;
  int master_ = -1;
  int terminal_ = -1;
};

TEST_F(LiveTerminalTest, DrawsAtOnceThenThrottlesAndAlwaysDrawsTheEnd) {
  TerminalDisplay display(terminal_);
  Screen screen(&display);
  screen.ClearScreen();
  std::string first = Drain(master_);
  EXPECT_EQ(Occurrences(first, "\x1b[2J"), 1);
  EXPECT_EQ(Occurrences(first, kFrame), 1);

  // A burst of writes well inside the redraw interval draws nothing more.
  for (int i = 0; i < 200; ++i) screen.WriteNumber(i, false);
  std::string burst = Drain(master_, 0);
  EXPECT_LE(Occurrences(burst, kFrame), 1);

  screen.MoveCursor(3, 1);
  screen.WriteText("\x1b[31m\x07");
  screen.Finish();
  std::string last = burst + Drain(master_);
  EXPECT_EQ(Occurrences(last, "\x1b[2J"), 0);
  EXPECT_EQ(Occurrences(last, kFrame), Occurrences(burst, kFrame) + 1);
  EXPECT_NE(last.find("\u2190[31m\u2022"), std::string::npos);
  EXPECT_EQ(last.find("\x1b[31m"), std::string::npos);
  EXPECT_EQ(last.find('\x07'), std::string::npos);
  // The cursor is left on the line after the last row in use.
  int last_row = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (std::string(screen.Row(row)).find_first_not_of(' ') != std::string::npos) last_row = row;
  }
  std::string ending = "\x1b[" + std::to_string(last_row) + ";1H";
  size_t at = last.rfind(ending);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(last.substr(at + ending.size()).find('\n'), 1u) << "expected CR LF after it";
}

// The classic 24-row terminal: the blank row 25 must not be drawn over row 24, and rows
// wider than the terminal are cut instead of wrapping into the next row.
TEST_F(LiveTerminalTest, DrawsOnlyWhatASmallerTerminalCanShow) {
  SetSize(24, 60);
  TerminalDisplay display(terminal_);
  Screen screen(&display);
  screen.ClearScreen();
  screen.MoveCursor(24, 1);
  screen.WriteText("See error file VESTRA.ERR for details");
  screen.MoveCursor(2, 1);
  screen.WriteText(std::string(70, 'x'));
  screen.Finish();
  std::string drawn = Drain(master_);

  EXPECT_EQ(Occurrences(drawn, kFrame), 0);
  EXPECT_EQ(Occurrences(drawn, "\x1b[2J"), 1);
  EXPECT_EQ(drawn.find(std::string(61, 'x')), std::string::npos);
  std::string final_row24 = "\x1b[24;1HSee error file VESTRA.ERR for details\x1b[K";
  size_t at = drawn.rfind(final_row24);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(drawn.substr(at + final_row24.size()), "\x1b[24;1H\r\n");
}

// A terminal shorter than the picture gets it once more as text, which scrolls, so that
// the rows where the run says how it ended are the ones left in view.
TEST_F(LiveTerminalTest, ATerminalTooShortGetsThePictureAsText) {
  SetSize(20, 80);
  TerminalDisplay display(terminal_);
  Screen screen(&display);
  screen.ClearScreen();
  screen.MoveCursor(1, 1);
  screen.WriteText("top");
  screen.MoveCursor(23, 1);
  screen.WriteText("File already open");
  screen.Finish();
  std::string drawn = Drain(master_);

  std::string picture = "\x1b[H\x1b[2J" + ScreenPicture(screen);
  ASSERT_GE(drawn.size(), picture.size());
  EXPECT_EQ(drawn.substr(drawn.size() - picture.size()), picture);
  EXPECT_NE(picture.find("File already open\n"), std::string::npos);
}

}  // namespace
}  // namespace vestra
