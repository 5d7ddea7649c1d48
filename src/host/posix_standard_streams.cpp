#include <errno.h>
#include <unistd.h>

#include "host/posix_errors.h"
#include "host/posix_pipe_signal.h"
#include "host/standard_streams.h"

namespace vestra {

namespace {

/// Writes everything to fd; a closed pipe gives EPIPE, never the signal.
int WriteAll(int fd, std::string_view bytes) {
  HeldPipeSignal held;
  int error = 0;
  for (size_t done = 0; done < bytes.size();) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(written);
  }
  if (error == EPIPE) held.TakeBack();
  return error;
}

}  // namespace

HostError WriteStandardOutput(std::string_view bytes) {
  int error = WriteAll(STDOUT_FILENO, bytes);
  return error == 0 ? HostError::kNone : HostErrorFromErrno(error);
}

void WriteStandardError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

// The C library here never changes line ends.
void KeepLineEndsOfStandardStreams() {}

}  // namespace vestra
