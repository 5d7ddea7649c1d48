// The interrupt handler with the live terminal, in a child process of its own on a
// pseudo-terminal: what it writes depends on what the terminal was last sent.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "host/interrupt.h"
#include "host/terminal.h"
#include "support/posix_pseudo_terminal.h"
#include "textio/screen.h"

namespace vestra {
namespace {

struct Interrupted {
  std::string shown;  ///< everything the terminal was sent
  int signal = 0;     ///< the signal that ended the child
};

/// Runs draw on a screen shown on a terminal in a child process, then interrupts it.
Interrupted InterruptAfter(const std::function<void(Screen&)>& draw) {
  testing::PseudoTerminal pty;
  if (!pty.ok()) return {};
  pid_t pid = fork();
  if (pid == 0) {
    TerminalDisplay display(pty.terminal());
    Screen screen(&display);
    draw(screen);
    InstallInterruptHandler();
    raise(SIGINT);
    _exit(0);  // not reached: the signal ends the process
  }
  pty.CloseTerminal();
  Interrupted result;
  char buffer[4096];
  for (ssize_t got; (got = read(pty.master(), buffer, sizeof buffer)) > 0;) {
    result.shown.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

/// Past the redraw interval, so that the next change is drawn.
void Wait() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

TEST(InterruptHandler, WritesOnlyWhatTheLastFrameLeftToWrite) {
  // Nothing drawn yet: nothing to move.
  Interrupted before = InterruptAfter([](Screen&) {});
  EXPECT_EQ(before.signal, SIGINT);
  EXPECT_EQ(before.shown, "");

  // A frame whose last row in use is 3: the cursor goes to the line below it.
  Interrupted drawn = InterruptAfter([](Screen& screen) {
    screen.ClearScreen();
    Wait();
    screen.MoveCursor(3, 1);
    screen.WriteText("x");
  });
  EXPECT_EQ(drawn.signal, SIGINT);
  EXPECT_TRUE(drawn.shown.ends_with("\x1b[25;1H\x1b[K\x1b[3;2H\x1b[3;1H\r\n"))
      << ::testing::PrintToString(drawn.shown);

  // The final picture leaves the cursor below itself: nothing more is written.
  Interrupted final = InterruptAfter([](Screen& screen) {
    screen.MoveCursor(3, 1);
    screen.WriteText("x");
    screen.Finish();
  });
  EXPECT_EQ(final.signal, SIGINT);
  EXPECT_TRUE(final.shown.ends_with("\x1b[25;1H\x1b[K\x1b[3;1H\r\n"))
      << ::testing::PrintToString(final.shown);
}

}  // namespace
}  // namespace vestra
