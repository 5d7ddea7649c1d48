#pragma once

#include <chrono>

namespace vestra {

/// Takes the flock of the open file fd (LOCK_EX), waiting for its holder to let go at
/// most for most: 0, or -1 with errno set, EWOULDBLOCK when the time ran out first. The
/// kernel wakes the wait when the lock is let go.
int FlockWithin(int fd, std::chrono::milliseconds most);

}  // namespace vestra
