#include "host/win32_errors.h"

#include <windows.h>

namespace vestra {

namespace {

struct Win32Error {
  DWORD error;
  HostError host_error;
};

// A user's disk quota that is used up (not named in every SDK's headers).
constexpr DWORD kDiskQuotaExceeded = 1295;

// A drive that is not there, or a network share that cannot be reached, is a folder on
// the way that is missing.
constexpr Win32Error kWin32Errors[] = {
    {ERROR_FILE_NOT_FOUND, HostError::kMissing},
    {ERROR_PATH_NOT_FOUND, HostError::kMissingFolder},
    {ERROR_INVALID_DRIVE, HostError::kMissingFolder},
    {ERROR_DIRECTORY, HostError::kMissingFolder},
    {ERROR_BAD_NETPATH, HostError::kMissingFolder},
    {ERROR_BAD_NET_NAME, HostError::kMissingFolder},
    {ERROR_ACCESS_DENIED, HostError::kDenied},
    {ERROR_WRITE_PROTECT, HostError::kDenied},
    {ERROR_FILE_EXISTS, HostError::kDenied},
    {ERROR_ALREADY_EXISTS, HostError::kDenied},
    {ERROR_CANNOT_MAKE, HostError::kDenied},
    {ERROR_DISK_FULL, HostError::kFull},
    {ERROR_HANDLE_DISK_FULL, HostError::kFull},
    {kDiskQuotaExceeded, HostError::kFull},
    {ERROR_TOO_MANY_OPEN_FILES, HostError::kTooMany},
    {ERROR_INVALID_NAME, HostError::kBadName},
    {ERROR_BAD_PATHNAME, HostError::kBadName},
    {ERROR_FILENAME_EXCED_RANGE, HostError::kBadName},
    {ERROR_SHARING_VIOLATION, HostError::kLocked},
    {ERROR_LOCK_VIOLATION, HostError::kLocked},
};

}  // namespace

HostError HostErrorFromWin32(unsigned long error) {
  if (error == ERROR_SUCCESS) return HostError::kNone;
  for (const Win32Error& entry : kWin32Errors) {
    if (entry.error == error) return entry.host_error;
  }
  return HostError::kOther;
}

HostError LastHostError() {
  HostError error = HostErrorFromWin32(GetLastError());
  // A call that failed failed, even when it left no reason behind.
  return error == HostError::kNone ? HostError::kOther : error;
}

}  // namespace vestra
