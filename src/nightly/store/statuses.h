#pragma once

#include "host/error_code.h"

namespace vestra {

/// The exit statuses of the night, the check and the restore. The night's own work
/// fails with the board's codes (code::), as VESTRA's runs do; the statuses below are
/// the night's own answers.
namespace night_status {
constexpr int kDone = 0;
/// A check found a problem that would make a night fail, stall or leave records
/// unposted.
constexpr int kFound = 1;
/// A command line the program does not take: nothing was done.
constexpr int kUsage = 2;
/// Another night or a VESTRA run holds the working folder or a listing's folder: the
/// same code as VESTRA's.
constexpr int kLocked = code::kPermissionDenied;
/// Run as root in a working folder that another user owns: run it as that user.
constexpr int kWrongUser = 77;
/// Another program still had a queued log open when the wait ran out: its ended records
/// are posted, and it stays queued.
constexpr int kLogStillOpen = 80;
/// A log's last record was never ended: its other records are posted and the rest is
/// set aside in refused/.
constexpr int kUnfinishedRecord = 81;
/// A log whose lines end with a LF alone was refused whole.
constexpr int kLfLineEnds = 82;
/// A queued log no longer begins with the bytes posted from it; nothing was changed.
constexpr int kQueuedLogChanged = 83;
/// The config file's list of listings ends at an empty line or one led by a blank while
/// listings follow, which no run would ever post; nothing was changed.
constexpr int kConfigCutShort = 84;
/// A listing whose lines end with a LF alone, which a run would read as one line and
/// copy so; nothing was changed.
constexpr int kLfListing = 85;
}  // namespace night_status

/// One status with what it means, as the manual's EXIT STATUS lists it.
struct StatusMeaning {
  int status;
  const char* meaning;
};

/// Every status the night, the check and the restore end with, besides the board's
/// codes of a failed run or a failed step of the night's own work.
inline constexpr StatusMeaning kNightStatuses[] = {
    {night_status::kDone, "the night completed, or the check found nothing to mend"},
    {night_status::kFound, "the check found a problem a night would stop at"},
    {night_status::kUsage, "a command line the program does not take"},
    {night_status::kLocked, "another night or a VESTRA run holds a folder the night needs"},
    {night_status::kWrongUser, "run as root in a working folder another user owns"},
    {night_status::kLogStillOpen, "a queued log was still open in another program"},
    {night_status::kUnfinishedRecord, "a log's last record was never ended"},
    {night_status::kLfLineEnds, "a log whose lines end with a LF alone was refused"},
    {night_status::kQueuedLogChanged, "a queued log no longer begins as it was posted"},
    {night_status::kConfigCutShort, "the config's list of listings ends before listings"},
    {night_status::kLfListing, "a listing whose lines end with a LF alone"},
};

}  // namespace vestra
