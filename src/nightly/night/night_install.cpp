// The install: a chunk's copies are staged beside their listings, backed up and committed.

#include "nightly/night/night_work.h"

namespace vestra::night_work {

void Night::Install(const std::string& name, const std::vector<Text>& listings,
                    const Progress& done, const std::vector<Addition>& additions, bool last) {
  Journal journal;
  journal.log = name;
  journal.done = done;
  journal.additions = additions;
  std::set<std::pair<uint64_t, uint64_t>> seen;
  std::set<std::string> folders;
  for (const Text& listing : listings) {
    ResolvedPath target = Resolve(listing);
    if (target.error != 0 || !target.exists) {
      throw NightStopped{target.error != 0 ? target.error : code::kFileNotFound,
                         "cannot find the listing " + listing};
    }
    HostStat stat = *files_.StatOf(target.host_path);
    if (stat.is_directory) {
      throw NightStopped{code::kAccessDenied, "the listing " + listing + " is a folder"};
    }
    // Two spellings of one listing are one listing.
    if (!seen.insert({stat.identity.volume, stat.identity.file}).second) continue;
    RefuseNightFolder(listing, target.parent);
    ResolvedPath copy = Resolve(OutputListingOf(listing).path);
    if (copy.error != 0 || !copy.exists) {
      // A listing without a byte has no copy: nothing was posted to it.
      if (stat.size == 0) continue;
      throw NightStopped{code::kAccessDenied, "VESTRA left no copy of " + listing};
    }
    std::string staged = target.host_path + kStagedSuffix;
    const std::string bytes = files_.Read(copy.host_path);
    Stage(bytes, target.host_path, staged);
    backups_.BackUp(target.host_path, listing);
    backups_.Installing(target.host_path, bytes, last);
    journal.replacements.push_back(Replacement{staged, target.host_path});
    folders.insert(FolderOf(target.host_path));
  }
  if (!start_) start_ = StartOfNight(name);
  backups_.Complete(*start_);
  for (const Addition& addition : additions) SyncFileAt(files_, addition.staged);
  Commit(files_, journal, folders);
  for (const Replacement& replacement : journal.replacements) {
    replaced_.insert(replacement.listing);
  }
}

/// The night's own folders hold its logs and backups: a config that names a listing
/// there would have the night replace its own files.
void Night::RefuseNightFolder(const Text& listing, const std::string& folder) {
  std::optional<HostStat> stat = files_.StatOf(folder);
  if (!stat) return;
  for (const std::string& own : {kFolder, kQueue, kProgress, kArchive, kRefused, kBackups}) {
    std::optional<HostStat> own_stat = files_.StatOf(own);
    if (own_stat && own_stat->identity == stat->identity) {
      throw NightStopped{code::kAccessDenied,
                         "the listing " + listing + " stands in the night's own folder " + own};
    }
  }
}

/// The copy is written beside the listing, so that the replacement is a rename in the
/// listing's own folder whatever file system the copy stands on.
void Night::Stage(const std::string& bytes, const std::string& listing, const std::string& staged) {
  // What an interrupted night staged may carry a read-only mode taken from the listing.
  if (files_.Exists(staged)) files_.Remove(staged);
  // Never readable by more users than the listing, not even before its mode is set.
  WriteDurableLike(files_, staged, bytes, listing, true);
}

void Night::PruneBackups() { pruned_ = backups_.Prune(settings_.keep_nights); }

}  // namespace vestra::night_work
