#include "host/posix_errors.h"

#include <cerrno>

namespace vestra {

namespace {

struct ErrnoError {
  int err;
  HostError error;
};

// A name that loops back on itself cannot be followed to its folder, so it counts as a
// missing directory in the path.
constexpr ErrnoError kErrnoErrors[] = {
    {ENOENT, HostError::kMissing},       {ENOTDIR, HostError::kMissingFolder},
    {ELOOP, HostError::kMissingFolder},  {EACCES, HostError::kDenied},
    {EPERM, HostError::kDenied},         {EROFS, HostError::kDenied},
    {EISDIR, HostError::kDenied},        {EEXIST, HostError::kDenied},
    {ENOSPC, HostError::kFull},          {EDQUOT, HostError::kFull},
    {ENAMETOOLONG, HostError::kBadName}, {EMFILE, HostError::kTooMany},
    {ENFILE, HostError::kTooMany},       {EWOULDBLOCK, HostError::kLocked},
};

}  // namespace

HostError HostErrorFromErrno(int err) {
  if (err == 0) return HostError::kNone;
  for (const ErrnoError& entry : kErrnoErrors) {
    if (entry.err == err) return entry.error;
  }
  return HostError::kOther;
}

}  // namespace vestra
