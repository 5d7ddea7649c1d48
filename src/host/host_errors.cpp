/*
 * Translates host errors into the board's numbers, a different one for each error, with 0 kept for
 * success.
 */
#include "host/error_code.h"
#include "host/host_files.h"

namespace vestra {

int ErrorCodeOf(HostError error) {
  switch (error) {
    case HostError::kNone:
      return 0;
    case HostError::kMissing:
      return code::kFileNotFound;
    case HostError::kMissingFolder:
      return code::kPathNotFound;
    case HostError::kDenied:
      return code::kAccessDenied;
    case HostError::kFull:
      return code::kDiskFull;
    case HostError::kTooMany:
      return code::kTooManyFiles;
    case HostError::kBadName:
      return code::kBadFileName;
    case HostError::kLocked:
      return code::kPermissionDenied;
    case HostError::kOther:
      break;
  }
  // Reached by kOther and by a value outside the enumerators, so an unmapped error still counts as
  // a failure.
  return code::kDeviceIoError;
}

}  // namespace vestra
