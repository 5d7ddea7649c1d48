#pragma once

// A run of the built program held in the middle of its first pass, with its lock taken,
// its files open and its screen drawn. The test holds leases on the listing and on the
// copy the pass will write: the kernel keeps the program's open of each waiting until the
// test lets go of its lease (or for the lease-break time, 45 seconds by default).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/posix_lease.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra::testing {

class HeldRun {
 public:
  static inline const std::vector<std::string> kArgs = {"c:\\pcb\\vestra.cfg",
                                                        "c:\\pcb\\download.txt"};
  static inline const std::vector<std::string> kEnvironment = {"VESTRA_DRIVE_C=c"};
  static constexpr const char* kListing = "c/pcb/gen/dir1";
  static constexpr const char* kCopy = "c/pcb/gen/$vestra/dir1";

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
    LetGo();
    if (pipe_[0] >= 0 && !finished_) close(pipe_[0]);
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  /// Waits until the program opens the listing, holds it there for a while, and lets it
  /// read the pass and wait at the opening of its copy; false when the program ended or
  /// never got there.
  bool Hold() {
    auto ended = [this] { return Ended(); };
    if (!listing_lease_->WaitForOpen(ended)) return false;
    // Held at the listing's opening past the redraw interval, so that a terminal is drawn
    // again when the pass begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    listing_lease_->LetGo();
    return copy_lease_->WaitForOpen(ended) && !Ended();
  }

  pid_t pid() const { return pid_; }

  /// Reads the program's output from output until it ends, and its outcome.
  ProgramOutcome Finish(int output) {
    finished_ = true;
    ProgramOutcome outcome = FinishProgram(pid_, output);
    LetGo();
    return outcome;
  }
  /// The same from the pipe the run was started with.
  ProgramOutcome Finish() { return Finish(pipe_[0]); }

 private:
  void Start(int output) {
    WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
    WriteFile("c/pcb/download.txt",
              CrLf({"(U),ANN,1,2,GAME.ZIP,3,4,5", "(D),BEN,1,2,GAME.ZIP,3,4,5"}));
    WriteFile(kListing, CrLf({"GAME.ZIP  1234  A game", "TOOL.ALB  999   A tool"}));
    WriteFile(kCopy, "");
    listing_lease_ = std::make_unique<HeldLease>(kListing, F_WRLCK);
    copy_lease_ = std::make_unique<HeldLease>(kCopy, F_RDLCK);
    pid_ = StartProgram(VESTRA_BINARY, ".", kArgs, kEnvironment, output);
  }

  void LetGo() {
    if (listing_lease_) listing_lease_->LetGo();
    if (copy_lease_) copy_lease_->LetGo();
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
  std::unique_ptr<HeldLease> listing_lease_;
  std::unique_ptr<HeldLease> copy_lease_;
  bool finished_ = false;
};

}  // namespace vestra::testing
