#pragma once

#include "host/host_files.h"

namespace vestra {

/// The seam's error for a Win32 error code, mapped as the POSIX errors are: a missing
/// file, a missing folder or drive, denied (read-only, refused, a folder, already there),
/// a full disk, too many open files, a bad name, and locked for a file that another
/// program holds with a sharing mode that denies this use; anything else a device error.
HostError HostErrorFromWin32(unsigned long error);

/// The error of the Win32 call that just failed.
HostError LastHostError();

}  // namespace vestra
