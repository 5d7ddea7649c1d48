#include "host/posix_interrupt.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/interrupt.h"

namespace vestra {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// Bytes ready for the handler. Two of them, so that the one being filled is never the
/// one a signal arriving meanwhile writes.
struct Prepared {
  int fd = -1;
  size_t size = 0;
  char bytes[64] = {};
};

Prepared g_prepared[2];
/// The one ready for the handler, or -1 for none.
std::atomic<int> g_ready{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

/// A terminal that takes nothing for a while is left behind: the run must end at once.
void WriteWithin(int fd, const char* bytes, size_t size) {
  for (int waits = 0; size > 0;) {
    ssize_t written = write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN && waits++ < 5) {
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, 20);
    } else {
      return;
    }
  }
}

// Only calls that are safe in a signal handler: write, poll, sigaction, raise. The
// signal stays blocked while the handler runs, so raising it again ends the process,
// with the default action, as soon as the handler returns.
void EndOnSignal(int signal_number) {
  int ready = g_ready.load();
  if (ready >= 0) {
    const Prepared& prepared = g_prepared[ready];
    WriteWithin(prepared.fd, prepared.bytes, prepared.size);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

}  // namespace

void PrepareInterruptOutput(int fd, std::string_view bytes) {
  if (bytes.empty()) {
    g_ready.store(-1);
    return;
  }
  const int next = g_ready.load() == 0 ? 1 : 0;
  Prepared& prepared = g_prepared[next];
  prepared.fd = fd;
  prepared.size = std::min(bytes.size(), sizeof prepared.bytes);
  std::memcpy(prepared.bytes, bytes.data(), prepared.size);
  g_ready.store(next);
}

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  // One signal at a time: a second one waits until the first has ended the process.
  for (int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kEndingSignals) {
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    // nohup and the like leave a signal ignored on purpose.
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace vestra
