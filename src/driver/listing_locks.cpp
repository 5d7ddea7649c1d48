#include "driver/listing_locks.h"

#include <algorithm>
#include <utility>

#include "posting/posting_driver.h"
#include "run/own_files.h"

namespace vestra {

namespace {

struct Folder {
  FileIdentity identity;
  std::string host_path;
};

bool InOrder(const Folder& a, const Folder& b) {
  return std::pair(a.identity.volume, a.identity.file) <
         std::pair(b.identity.volume, b.identity.file);
}

bool SameFolder(const Folder& a, const Folder& b) { return a.identity == b.identity; }

/// The folders the listings stand in, each once, in the order of their identities; the
/// working folder is not among them.
std::vector<Folder> FoldersOf(HostFiles& files, BoardPaths& paths,
                              const std::vector<Text>& listings) {
  std::vector<Folder> folders;
  for (const Text& listing : listings) {
    ResolvedPath resolved = paths.Resolve(listing);
    HostStat stat;
    if (resolved.error != 0 || files.Stat(resolved.parent, &stat) != HostError::kNone ||
        !stat.is_directory) {
      continue;
    }
    folders.push_back(Folder{stat.identity, resolved.parent});
  }
  std::sort(folders.begin(), folders.end(), InOrder);
  folders.erase(std::unique(folders.begin(), folders.end(), SameFolder), folders.end());
  HostStat working;
  if (files.Stat(std::string(kWorkingFolder), &working) == HostError::kNone) {
    std::erase_if(folders,
                  [&](const Folder& folder) { return folder.identity == working.identity; });
  }
  return folders;
}

// A folder the run may not open is one it cannot write into either: its listing fails
// when it is posted. Any other failure leaves the folder unguarded, and a run must never
// write where another run may be writing.
bool PassedOver(HostError error) {
  return error == HostError::kMissing || error == HostError::kMissingFolder ||
         error == HostError::kDenied;
}

}  // namespace

ListingLocks::~ListingLocks() {
  // A host that fails a release while the run goes down leaves the locks to the end of
  // the process, which lets go of them anyway.
  try {
    LetGo();
  } catch (...) {
  }
}

void ListingLocks::LetGo() {
  // Every file is written and closed by then; a failed release loses nothing.
  for (HostFile& lock : locks_) lock.Close();
  locks_.clear();
}

// A run waits holding none of the folders: a run that holds the one it waits for may be
// waiting in turn for one of them (the working folder of a night is taken first, outside
// the order of identities, and may be a listing's folder of another). It takes them all
// again, in that order, once the folder it waited for is let go.
HostError ListingLocks::Take(BoardPaths& paths, const std::vector<Text>& listings,
                             std::chrono::milliseconds most) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  waited_for_.clear();
  for (;;) {
    HostError err = TakeEach(paths, listings);
    if (err != HostError::kLocked) return err;
    // Rounded up, so that a wait that runs out has lasted all of most.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return err;
    if (waited_for_.empty()) waited_for_ = failed_folder_;
    int handle = -1;
    err = files_.LockFolderWaiting(failed_folder_, left, &handle);
    if (err == HostError::kNone) {
      HostFile(files_, handle).Close();
    } else if (!PassedOver(err)) {
      return err;
    }
  }
}

HostError ListingLocks::TakeEach(BoardPaths& paths, const std::vector<Text>& listings) {
  for (const Folder& folder : FoldersOf(files_, paths, listings)) {
    int handle = -1;
    HostError err = files_.LockFolder(folder.host_path, &handle);
    if (err == HostError::kNone) {
      locks_.emplace_back(files_, handle);
    } else if (!PassedOver(err)) {
      failed_folder_ = folder.host_path;
      LetGo();
      return err;
    }
  }
  return HostError::kNone;
}

std::vector<Text> PostedListings(const RunState& state) {
  std::vector<Text> listings{state.dir_list[1]};
  for (int slot = 2; NamesListing(state, slot); ++slot) {
    listings.push_back(state.dir_list[static_cast<size_t>(slot)]);
  }
  return listings;
}

}  // namespace vestra
