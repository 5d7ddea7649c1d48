#pragma once

#include "host/host_files.h"

namespace vestra {

/// The seam's error for a POSIX errno: ENOENT missing; ENOTDIR and ELOOP a missing
/// folder; EACCES, EPERM, EROFS, EISDIR and EEXIST denied; ENOSPC and EDQUOT full;
/// EMFILE and ENFILE too many; ENAMETOOLONG a bad name; EWOULDBLOCK locked; anything
/// else a device error.
HostError HostErrorFromErrno(int err);

}  // namespace vestra
