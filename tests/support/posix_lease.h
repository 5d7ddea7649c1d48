#pragma once

// A lease the test holds on a file, to stop a program of the test at a chosen open: the
// kernel holds back another process's open of the file (any open under a write lease, an
// open for writing under a read lease) until the lease is let go, for at most the
// lease-break time (45 seconds by default).

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vestra::testing {

class HeldLease {
 public:
  /// kind: F_WRLCK or F_RDLCK.
  HeldLease(const char* path, int kind) : kind_(kind) {
    // The kernel tells the holder of an open that breaks its lease with SIGIO.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignore, &old_sigio_);
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && fcntl(fd_, F_SETLEASE, kind) != 0) LetGo();
  }
  ~HeldLease() {
    LetGo();
    sigaction(SIGIO, &old_sigio_, nullptr);
  }
  HeldLease(const HeldLease&) = delete;
  HeldLease& operator=(const HeldLease&) = delete;

  bool held() const { return fd_ >= 0; }

  /// Waits until another process's open is held back by the lease (the kernel then gives
  /// the kind the lease is to be cut down to); false after 20 seconds, or once ended()
  /// says the process is gone.
  bool WaitForOpen(const std::function<bool()>& ended) const {
    if (!held()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fcntl(fd_, F_GETLEASE) == kind_) {
      if (ended() || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  /// The open held back goes on.
  void LetGo() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int kind_;
  int fd_ = -1;
  struct sigaction old_sigio_ {};
};

}  // namespace vestra::testing
