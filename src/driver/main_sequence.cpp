#include "driver/main_sequence.h"

#include <memory>
#include <new>

#include "driver/command_line.h"
#include "driver/listing_locks.h"
#include "input/dir_list.h"
#include "input/summaries.h"
#include "posting/posting_driver.h"

namespace vestra {

namespace {

/// The one-run-at-a-time lock on the working folder: two runs there would share the work
/// file, the run log and the copies. It is let go when this goes, or with the process.
class RunLock {
 public:
  // Every file is written and closed by the time it goes; a failed release loses nothing.
  explicit RunLock(HostFiles& files) : files_(files) {}

  /// A lock that another run holds ends this one before any file is touched.
  void Take(ErrorTrap& trap) {
    int handle = -1;
    HostError err = files_.LockFolder(std::string(kWorkingFolder), &handle);
    switch (err) {
      case HostError::kNone:
        lock_ = HostFile(files_, handle);
        return;
      case HostError::kLocked:
        trap.EndWith(code::kPermissionDenied);
      case HostError::kMissing:
        // The working folder itself is gone: a missing folder, not a missing file.
        trap.EndWith(code::kPathNotFound);
      default:
        // Any other failure is the host's error: a folder that denies the lock is passed
        // over like any denied access, the rest end the run.
        trap.Raise(ErrorCodeOf(err));
    }
  }

 private:
  HostFiles& files_;
  HostFile lock_;
};

/// Banner, lock, directory list, the locks of the listings' folders, transactions,
/// posting, closing; ends by throwing RunEnded when the trap ends the run. Without locks
/// the run takes none.
void RunSteps(RunState& state, RunLock* lock, ListingLocks* listing_locks) {
  try {
    state.status.ShowBanner(state.transaction_path);
    if (lock != nullptr) lock->Take(state.trap);
    ReadDirList(state);
    if (listing_locks != nullptr) {
      if (HostError error = listing_locks->Take(state.paths, PostedListings(state));
          error != HostError::kNone) {
        state.trap.EndWith(ErrorCodeOf(error));
      }
    }
    ProcessTransactions(state);
    PostListings(state);
    state.channels.CloseAll();
  } catch (const Failure& failure) {
    state.trap.EndWith(failure.code);
  } catch (const std::bad_alloc&) {
    // A line or an item too big for memory ends the run like any other failure, so
    // what was written before it still reaches its file.
    state.trap.EndWith(code::kOutOfMemory);
  }
}

}  // namespace

int EndRun(RunState& state, int error_code) {
  if (int close_code = state.channels.CloseAllAtEnd(); close_code != 0) {
    state.screen.WriteText("Unrecoverable error--");
    state.screen.WriteNumber(close_code, true);
    error_code = close_code;
  }
  state.screen.Finish();
  return error_code;
}

int RunVestra(const std::vector<std::string>& args, Platform platform, RunOptions options) {
  HostFiles& files = platform.files;
  auto state = std::make_unique<RunState>(std::move(platform));
  if (!ParseCommandLine(args, *state)) {
    ShowUsage(state->screen);
    return EndRun(*state, 0);
  }
  // Let go after EndRun, once every file is closed.
  RunLock lock(files);
  ListingLocks listing_locks(files);
  int error_code = 0;
  try {
    if (options.take_lock) {
      RunSteps(*state, &lock, &listing_locks);
    } else {
      RunSteps(*state, nullptr, nullptr);
    }
  } catch (const RunEnded& ended) {
    error_code = ended.code;
  }
  return EndRun(*state, error_code);
}

}  // namespace vestra
