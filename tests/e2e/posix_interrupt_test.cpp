// The built program interrupted in the middle of a pass, on a terminal and on a pipe: it
// ends at once as the signal ends a process (the shell shows 128 + the signal), and on a
// terminal it first puts the cursor on the line below the last row drawn.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "support/posix_held_run.h"
#include "support/posix_pseudo_terminal.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::HeldRun;

/// The last row that holds a glyph other than a blank once a terminal of 25 rows has
/// shown bytes: the cursor moves, clears and text that the program sends.
int LastRowShown(const std::string& bytes) {
  std::vector<std::string> rows(26);
  size_t row = 1;
  size_t column = 1;
  for (size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      size_t end = bytes.find_first_of("HJK", at + 2);
      if (end == std::string::npos) break;
      const std::string params = bytes.substr(at + 2, end - at - 2);
      if (bytes[end] == 'H') {
        size_t semicolon = params.find(';');
        row = params.empty() ? 1 : std::stoul(params.substr(0, semicolon));
        column = semicolon == std::string::npos ? 1 : std::stoul(params.substr(semicolon + 1));
      } else if (bytes[end] == 'J') {
        for (std::string& text : rows) text.clear();
      } else if (rows[row].size() >= column) {
        rows[row].resize(column - 1);
      }
      at = end;
    } else if (byte == '\r') {
      column = 1;
    } else if (byte == '\n') {
      row = std::min<size_t>(row + 1, 25);
    } else if ((byte & 0xC0) != 0x80) {  // one glyph, whatever its UTF-8 length
      if (rows[row].size() < column) rows[row].resize(column, ' ');
      rows[row][column - 1] = byte == ' ' ? ' ' : '#';
      ++column;
    }
  }
  int last = 0;
  for (int r = 1; r <= 25; ++r) {
    if (rows[static_cast<size_t>(r)].find('#') != std::string::npos) last = r;
  }
  return last;
}

TEST(Interrupt, MidPassOnATerminalTheCursorGoesBelowThePicture) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    testing::ScratchDir scratch;
    testing::PseudoTerminal pty;
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_TRUE(pty.SetSize(25, 80));
    HeldRun run(pty.terminal());
    pty.CloseTerminal();
    // The terminal is read all along, so that every frame reaches it whole.
    testing::ProgramOutcome outcome;
    std::thread reader([&] { outcome = run.Finish(pty.TakeMaster()); });
    const bool held = run.Hold();
    kill(run.pid(), signal_number);
    reader.join();
    ASSERT_TRUE(held);

    EXPECT_EQ(outcome.signal, signal_number);
    const std::string& shown = outcome.screen;
    ASSERT_NE(shown.find("Currently processing directory"), std::string::npos)
        << ::testing::PrintToString(shown);

    const size_t tail_at = shown.rfind("\x1b[");
    ASSERT_NE(tail_at, std::string::npos);
    const int last_row = LastRowShown(shown.substr(0, tail_at));
    EXPECT_GE(last_row, 20);
    EXPECT_EQ(shown.substr(tail_at), "\x1b[" + std::to_string(last_row) + ";1H\r\n");
  }
}

// Output that is no terminal gets nothing: the picture is printed only when a run ends
// by itself.
TEST(Interrupt, MidPassOnAPipeNothingIsPrinted) {
  testing::ScratchDir scratch;
  HeldRun run;
  ASSERT_TRUE(run.Hold());
  kill(run.pid(), SIGINT);
  testing::ProgramOutcome outcome = run.Finish();
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_EQ(outcome.screen, "");
  EXPECT_TRUE(testing::Exists("outfile.dat"));
}

}  // namespace
}  // namespace vestra
