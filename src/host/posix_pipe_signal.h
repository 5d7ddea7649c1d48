#pragma once

#include <errno.h>
#include <signal.h>
#include <time.h>

namespace vestra {

/// Holds SIGPIPE back while it lives, so that a write to a reader that went away fails
/// with EPIPE instead of ending the process; a signal such a write raised is taken back
/// with TakeBack, one that was pending before is left for the process.
class HeldPipeSignal {
 public:
  HeldPipeSignal() {
    sigemptyset(&pipe_signal_);
    sigaddset(&pipe_signal_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_signal_, &old_mask_);
  }
  ~HeldPipeSignal() { pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr); }
  HeldPipeSignal(const HeldPipeSignal&) = delete;
  HeldPipeSignal& operator=(const HeldPipeSignal&) = delete;

  /// After a write failed with EPIPE.
  void TakeBack() {
    if (was_pending_) return;
    timespec no_wait{};
    while (sigtimedwait(&pipe_signal_, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t pipe_signal_;
  sigset_t old_mask_;
  bool was_pending_ = false;
};

}  // namespace vestra
