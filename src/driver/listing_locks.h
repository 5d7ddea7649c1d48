#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/board_paths.h"
#include "host/host_file.h"
#include "host/host_files.h"
#include "run/run_state.h"
#include "textio/text.h"

namespace vestra {

/// The locks on the folders of a config's listings. Two working folders can serve one
/// board, and then two runs would write the same copies: each run also holds the
/// one-run-at-a-time lock of every folder it posts listings in. They are let go when this
/// goes, or with the process.
class ListingLocks {
 public:
  explicit ListingLocks(HostFiles& files) : files_(files) {}
  ~ListingLocks();
  ListingLocks(const ListingLocks&) = delete;
  ListingLocks& operator=(const ListingLocks&) = delete;

  /// Takes the lock of the folder of each listing, each folder once and in the order of
  /// their identities, so that any two runs take them in one order. The working folder is
  /// left out: the run holds it already. A folder that cannot be found or opened is passed
  /// over; the listing fails later, when it is posted. A folder another run holds is waited
  /// for, at most most in all (not at all when most is 0, as for VESTRA by hand), holding
  /// none of the others meanwhile; waited_for() then names the first such folder.
  /// kLocked when another run still holds one of them at the end of the wait, and the
  /// host's error when a lock cannot be had for another reason (a file system that keeps
  /// no locks), failed_folder() naming it; none is held then.
  HostError Take(BoardPaths& paths, const std::vector<Text>& listings,
                 std::chrono::milliseconds most = std::chrono::milliseconds(0));

  /// The host path of the first folder that another run held when it was come to; empty
  /// when none was, or when Take did not wait.
  const std::string& waited_for() const { return waited_for_; }

  /// The host path of the folder whose lock could not be had.
  const std::string& failed_folder() const { return failed_folder_; }

 private:
  void LetGo();
  /// One pass without waiting: every lock, or none and the error.
  HostError TakeEach(BoardPaths& paths, const std::vector<Text>& listings);

  HostFiles& files_;
  std::vector<HostFile> locks_;
  std::string failed_folder_;
  std::string waited_for_;
};

/// The listings a run posts: slot 1 of the directory list, then on as long as the
/// listing loop goes.
std::vector<Text> PostedListings(const RunState& state);

}  // namespace vestra
