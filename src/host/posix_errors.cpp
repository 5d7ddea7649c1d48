#include <cerrno>

#include "host/error_code.h"
#include "host/host_files.h"

namespace vestra {

namespace {

struct ErrnoCode {
  int err;
  int error_code;
};

// A name that loops back on itself cannot be followed to its folder, so it counts as a
// missing directory in the path.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, code::kFileNotFound},      {ENOTDIR, code::kPathNotFound},
    {ELOOP, code::kPathNotFound},       {EACCES, code::kAccessDenied},
    {EPERM, code::kAccessDenied},       {EROFS, code::kAccessDenied},
    {EISDIR, code::kAccessDenied},      {EEXIST, code::kAccessDenied},
    {ENOSPC, code::kDiskFull},          {EDQUOT, code::kDiskFull},
    {ENAMETOOLONG, code::kBadFileName}, {EMFILE, code::kTooManyFiles},
    {ENFILE, code::kTooManyFiles},
};

}  // namespace

int ErrorCodeFromErrno(int err) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.err == err) return entry.error_code;
  }
  return code::kDeviceIoError;
}

}  // namespace vestra
