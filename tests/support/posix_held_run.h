#pragma once

// A run of the built program held in the middle of its first pass: its one listing is a
// named pipe that the test feeds a few lines and keeps open, so that the program waits
// for more with its lock taken, its files open and its screen drawn.

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra::testing {

class HeldRun {
 public:
  static inline const std::vector<std::string> kArgs = {"c:\\pcb\\vestra.cfg",
                                                        "c:\\pcb\\download.txt"};
  static inline const std::vector<std::string> kEnvironment = {"VESTRA_DRIVE_C=c"};
  static constexpr const char* kListing = "c/pcb/gen/dir1";

  /// Makes the board in the working directory and starts the program on it, its
  /// standard output the descriptor output.
  explicit HeldRun(int output) { Start(output); }
  /// The same with a pipe as standard output, read by Finish().
  HeldRun() {
    if (pipe2(pipe_, O_CLOEXEC) != 0) return;
    Start(pipe_[1]);
    close(pipe_[1]);
  }
  ~HeldRun() {
    if (pipe_[0] >= 0 && !finished_) close(pipe_[0]);
    if (listing_ >= 0) close(listing_);
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  /// Waits until the program reads the listing, gives it the listing's first lines and
  /// waits until it has taken them; false when the program ended or never got there.
  bool Hold() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The program waits at the listing's opening for a while first, so that a terminal
    // is drawn again (past the redraw interval) when the pass begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while ((listing_ = open(kListing, O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (Ended() || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fcntl(listing_, F_SETFL, 0);
    const std::string lines = CrLf({"GAME.ZIP  1234  A game", "TOOL.ALB  999   A tool"});
    if (write(listing_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
      return false;
    }
    for (int unread = 1; unread > 0;) {
      if (ioctl(listing_, FIONREAD, &unread) != 0 || Ended()) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Time to reach the read that waits for more.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !Ended();
  }

  pid_t pid() const { return pid_; }

  /// Reads the program's output from output until it ends, and its outcome.
  ProgramOutcome Finish(int output) {
    finished_ = true;
    return FinishProgram(pid_, output);
  }
  /// The same from the pipe the run was started with.
  ProgramOutcome Finish() { return Finish(pipe_[0]); }

 private:
  void Start(int output) {
    WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
    WriteFile("c/pcb/download.txt",
              CrLf({"(U),ANN,1,2,GAME.ZIP,3,4,5", "(D),BEN,1,2,GAME.ZIP,3,4,5"}));
    std::filesystem::create_directories("c/pcb/gen");
    mkfifo(kListing, 0644);
    pid_ = StartProgram(VESTRA_BINARY, ".", kArgs, kEnvironment, output);
  }

  /// Whether the program has ended, leaving it to be waited for.
  bool Ended() const {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return errno == ECHILD;  // already waited for by a reader of its output
    }
    return info.si_pid == pid_;
  }

  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
  int listing_ = -1;
  bool finished_ = false;
};

}  // namespace vestra::testing
