// The built program with a standard output that refuses its screen: a full disk, a pipe
// whose reader went away. The run does its work as usual, then ends with the code of the
// failed write (61 for a full disk, 57 otherwise) and says why on standard error; a
// run that failed by itself keeps its own code.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/small_board.h"
#include "support/test_support.h"

namespace vestra {
namespace {

struct Ended {
  int status = -1;
  std::string error;
};

/// Runs VESTRA on the small board with output as its standard output, which the test
/// never reads.
Ended RunWithOutput(int output) {
  int error[2];
  if (pipe2(error, O_CLOEXEC) != 0) return {};
  pid_t pid =
      testing::StartProgram(VESTRA_BINARY, ".", testing::kSmallBoardArgs, {"VESTRA_DRIVE_C=c"},
                            output, {.timeout_seconds = 20, .standard_error = error[1]});
  close(output);
  close(error[1]);
  Ended ended;
  char buffer[512];
  for (ssize_t got; (got = read(error[0], buffer, sizeof buffer)) > 0;) {
    ended.error.append(buffer, static_cast<size_t>(got));
  }
  close(error[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) ended.status = WEXITSTATUS(wait_status);
  return ended;
}

int FullDisk() { return open("/dev/full", O_WRONLY | O_CLOEXEC); }

int PipeWithoutReader() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  close(ends[0]);
  return ends[1];
}

TEST(ScreenOutput, AScreenThatCannotBeWrittenFailsTheRunAndSaysWhy) {
  const struct {
    const char* what;
    int (*output)();
    int status;
    const char* cause;
  } cases[] = {
      {"a full disk", FullDisk, code::kDiskFull, "No space left on device"},
      {"a pipe without a reader", PipeWithoutReader, code::kDeviceIoError, "Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir scratch;
    testing::MakeSmallBoard();
    int output = c.output();
    ASSERT_GE(output, 0);
    Ended ended = RunWithOutput(output);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.error, std::string("vestra: the screen could not be written to standard "
                                       "output: ") +
                               c.cause + "\n");
    EXPECT_EQ(testing::ReadFile("c/pcb/gen/$vestra/dir1"),
              testing::CrLf({"GAME.ZIP  1234  A game", std::string(31, ' ') + "| D/L  1"}));

    // A run that failed by itself ends with its own code.
    std::filesystem::remove("c/pcb/download.txt");
    output = c.output();
    ended = RunWithOutput(output);
    EXPECT_EQ(ended.status, code::kFileNotFound);
    EXPECT_NE(ended.error.find(c.cause), std::string::npos) << ended.error;
  }
}

}  // namespace
}  // namespace vestra
