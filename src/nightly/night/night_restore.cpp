// The restore: the board put back as it was before the night of a backup.

#include "nightly/night/night_work.h"

namespace vestra::night_work {

int Night::Restore(const std::string& which, bool dry_run) {
  dry_run_ = dry_run;
  size_t report_start = report_.size();
  Say(std::string("vestra-nightly --restore") + (dry_run ? " --dry-run" : "") + ": " +
      ShownTime(now_));
  int lock = -1;
  if (std::optional<int> refused = LockWorkingFolder(lock, "restore")) {
    return EndedUnlogged(*refused, "Restore");
  }
  ListingLocks listing_locks(platform_.files);
  int status = RestoreSteps(which, listing_locks);
  // Locked out, the restore has written nothing, not even the night log; a dry run
  // writes nothing at all.
  if (status != night_status::kLocked && !dry_run_) {
    AppendToNightLog(report_start, status, "Restore");
  } else {
    EndedUnlogged(status, "Restore");
  }
  platform_.files.Close(lock);
  return status;
}

// The listings the backup puts back are held, as a night holds them, before anything
// is changed: a night or a run of another working folder of the board may be posting
// them.
int Night::RestoreSteps(const std::string& which, ListingLocks& locks) {
  try {
    if (!files_.Exists(kBackups)) {
      throw NightStopped{code::kFileNotFound, "there is no backup in " + kBackups};
    }
    const std::string folder = JoinPath(kBackups, ChosenBackup(which));
    const BackupIndex index = IndexOf(folder);
    std::vector<Text> listings;
    for (const BackedUp& listing : index.listings) listings.emplace_back(listing.board_path);
    if (std::optional<int> refused = WaitForListingLocks(locks, listings, "restore"))
      return *refused;
    if (dry_run_) {
      SayJournalFirst();
    } else {
      MakeFolders();
      Recover(true);
    }
    PutBack(folder, index);
  } catch (const NightStopped& stopped) {
    Say("Stopped: " + stopped.message + ".");
    return stopped.code;
  }
  return night_status::kDone;
}

// What the restore would finish first; the forecast after it is of the board as it
// stands.
void Night::SayJournalFirst() {
  if (!files_.Exists(kJournal)) return;
  JournalRead read = DecodeJournal(files_.Read(kJournal));
  if (read.state != JournalState::kWhole) {
    Say("The journal " + kJournal + " is damaged; the restore would put back all it was about.");
  } else {
    Say("The restore would first finish " + WorkOf(read.journal) +
        " that an interrupted run left.");
  }
}

/// The newest whole backup, or the one named: a name is only ever a backup's own, never
/// a path.
std::string Night::ChosenBackup(const std::string& which) {
  std::vector<std::string> whole = backups_.Whole();
  if (which.empty()) {
    if (whole.empty()) throw NightStopped{code::kFileNotFound, "there is no backup in " + kBackups};
    return whole.back();
  }
  if (!NightBackups::IsName(which) || !backups_.IsWhole(which)) {
    throw NightStopped{code::kFileNotFound, "there is no whole backup named " + which + " in " +
                                                kBackups + "; nothing was changed"};
  }
  return which;
}

BackupIndex Night::IndexOf(const std::string& folder) {
  std::optional<BackupIndex> index =
      DecodeBackupIndex(files_.Read(JoinPath(folder, NightBackups::kIndex)));
  if (!index) {
    throw NightStopped{code::kDeviceIoError,
                       "the file LISTINGS of " + folder +
                           " cannot be read (a backup of an earlier version is put back by "
                           "hand); nothing was changed"};
  }
  return *index;
}

// The same install as a chunk's: everything staged and on the disk, then the journal,
// then the renames; a restore that is stopped is finished by the next night or restore.
// A listing changed since the night is kept whole first, out of the way of the board.
void Night::PutBack(const std::string& folder, const BackupIndex& index) {
  Journal journal;
  journal.log = index.start.log;
  journal.done = index.start.progress;
  journal.restore = true;
  std::set<std::string> folders{kFolder};
  const std::map<std::string, LastInstall> installed = LastInstalls(folder);
  std::vector<EditedListing> edited;
  for (const BackedUp& listing : index.listings) {
    auto last = installed.find(listing.board_path);
    if (last != installed.end()) {
      if (std::optional<EditedListing> changed = ChangedSince(listing, last->second)) {
        edited.push_back(std::move(*changed));
      }
    }
    journal.replacements.push_back(StageBackedUp(folder, listing));
    folders.insert(FolderOf(journal.replacements.back().listing));
  }
  // A backup of an earlier version knows nothing of the moved run logs: the files are
  // put back from where they stand.
  const std::vector<std::string> rotated = index.start.rotated_last
                                               ? RotatedSince(*index.start.rotated_last)
                                               : std::vector<std::string>();
  std::vector<std::string> put_back;
  put_back.push_back(PutBackOwnFile(kRunLogName, index.start.run_log, index.start.run_log_tail,
                                    kRestoreRunLog, rotated, journal));
  put_back.push_back(PutBackOwnFile(kErrorFileName, index.start.error_file,
                                    index.start.error_file_tail, kRestoreErrors, rotated, journal));
  // What the nights undone moved aside is in the files put back or undone with them.
  for (const std::string& moved : rotated) {
    journal.removals.push_back(JoinPath(kRotatedLogs, moved));
    put_back.push_back("  " + JoinPath(kRotatedLogs, moved) + ": removed, moved there since");
  }
  journal.requeued = LogsPostedSince(index.start.log);
  // The nights undone are over: the next night takes a backup of its own.
  for (const std::string& open : backups_.OpenMarks()) journal.removals.push_back(open);
  const std::string kept = dry_run_ || edited.empty() ? "" : KeepAside(folder, edited);
  if (!dry_run_) {
    Commit(files_, journal, folders);
    for (const std::string& staged : {kRestoreRunLog, kRestoreErrors}) {
      if (files_.Exists(staged)) files_.Remove(staged);
    }
    for (const Replacement& replacement : journal.replacements) {
      replaced_.insert(replacement.listing);
    }
  }
  SayPutBack(folder, index, !installed.empty(), edited, kept, put_back, journal.requeued);
}

void Night::SayPutBack(const std::string& folder, const BackupIndex& index, bool compared,
                       const std::vector<EditedListing>& edited, const std::string& kept,
                       const std::vector<std::string>& put_back,
                       const std::vector<std::string>& requeued) {
  const std::string would = dry_run_ ? "would be " : "";
  Say(std::string(dry_run_ ? "A dry run, which changed nothing: the restore would put back"
                           : "Put back") +
      " the board as it was before the night of the backup " + folder + ":");
  for (const BackedUp& listing : index.listings) {
    Say("  the listing " + listing.board_path + " (from " + listing.file + ")");
  }
  for (const std::string& line : put_back) Say(line);
  std::string queued;
  for (const std::string& log : requeued) queued += (queued.empty() ? "" : ", ") + log;
  Say("Back in the queue, to be posted again by the next night: " +
      (queued.empty() ? std::string("no log") : queued) + ".");
  if (!compared) {
    Say("The backups are of an earlier version, which kept nothing of what their nights "
        "installed: no listing could be told changed since that night.");
    return;
  }
  if (edited.empty()) {
    Say("No listing was changed since that night.");
    return;
  }
  const std::string where = kept + "/";
  Say("Changed since that night, and so " + would + "kept whole in " +
      (dry_run_ ? "a folder of " + kEdited + " named after the restore" : kept) +
      " before it is put back:");
  constexpr size_t kShown = 20;
  for (const EditedListing& listing : edited) {
    Say("  the listing " + listing.listing.board_path + ", " + would + "kept as " +
        (dry_run_ ? kEdited + "/(this restore)/" : where) + listing.listing.file +
        (listing.lines.empty() ? "; it holds no line the night did not put there."
                               : "; the lines it holds that the night did not put there:"));
    for (size_t i = 0; i < std::min(kShown, listing.lines.size()); ++i) {
      Say("    " + Cp437ToUtf8(listing.lines[i]));
    }
    if (listing.lines.size() > kShown) {
      Say("    and " + std::to_string(listing.lines.size() - kShown) + " more");
    }
  }
}

/// What the last night installed in each listing the backup holds, by its board path:
/// the newest backup from that one on that holds the listing says. A listing whose
/// newest backup is of an earlier version, which kept nothing of it, has none.
std::map<std::string, LastInstall> Night::LastInstalls(const std::string& folder) {
  std::map<std::string, LastInstall> last;
  std::set<std::string> seen;
  std::vector<std::string> whole = backups_.Whole();
  for (auto name = whole.rbegin(); name != whole.rend(); ++name) {
    const std::string backup = JoinPath(kBackups, *name);
    const BackupIndex index = IndexOf(backup);
    const std::optional<std::vector<Installed>> installed = InstalledOf(backup);
    for (const BackedUp& listing : index.listings) {
      if (!seen.insert(listing.board_path).second || !installed) continue;
      for (const Installed& record : *installed) {
        if (record.file == listing.file) last[listing.board_path] = LastInstall{backup, record};
      }
    }
    if (backup == folder) break;
  }
  return last;
}

/// What a night installed; nullopt for a backup of an earlier version.
std::optional<std::vector<Installed>> Night::InstalledOf(const std::string& folder) {
  const std::string path = JoinPath(folder, NightBackups::kInstalled);
  if (!files_.Exists(path)) return std::nullopt;
  std::optional<std::vector<Installed>> installed = NightBackups::ReadInstalled(files_, folder);
  if (!installed) {
    throw NightStopped{code::kDeviceIoError, "the file " + path +
                                                 " cannot be read, so a listing changed since "
                                                 "that night cannot be told; nothing was changed"};
  }
  return installed;
}

/// The listing as it stands, when it is neither what the last night installed there nor
/// what that night found there: someone changed it since.
std::optional<EditedListing> Night::ChangedSince(const BackedUp& listing, const LastInstall& last) {
  const Installed& record = last.record;
  ResolvedPath target = Resolve(listing.board_path);
  if (target.error != 0 || !target.exists) return std::nullopt;
  std::optional<HostStat> stat = files_.StatOf(target.host_path);
  if (!stat || stat->is_directory) return std::nullopt;
  std::string now = files_.Read(target.host_path);
  const uint64_t sum = record.SumOf(now);
  if ((now.size() == record.size && sum == record.sum) ||
      (now.size() == record.was_size && sum == record.was_sum)) {
    return std::nullopt;
  }
  const std::string backup = files_.Read(JoinPath(last.backup, record.file));
  if (now == backup) return std::nullopt;
  std::vector<std::string> lines = LinesAddedSince(now, backup, record.added);
  return EditedListing{listing, target.host_path, std::move(now), std::move(lines)};
}

/// The changed listings, whole, in a folder named after this restore with the list of
/// their board paths, put in place by one rename before anything is put back.
std::string Night::KeepAside(const std::string& folder, const std::vector<EditedListing>& edited) {
  files_.MakeFolder(kEdited);
  const std::string kept = JoinPath(kEdited, NextNumbered(files_.List(kEdited), stamp_));
  const std::string unfinished = kept + NightBackups::kUnfinishedSuffix;
  files_.MakeFolder(unfinished);
  KeptAside list{NameOf(folder), {}};
  for (const EditedListing& listing : edited) {
    WriteDurableLike(files_, JoinPath(unfinished, listing.listing.file), listing.bytes,
                     listing.host_path, false);
    list.listings.push_back(listing.listing);
  }
  files_.WriteDurable(JoinPath(unfinished, NightBackups::kIndex), EncodeKeptAside(list));
  files_.SyncFolder(unfinished);
  files_.Rename(unfinished, kept);
  files_.SyncFolder(kEdited);
  return kept;
}

Replacement Night::StageBackedUp(const std::string& folder, const BackedUp& listing) {
  ResolvedPath target = Resolve(listing.board_path);
  if (target.error != 0) {
    throw NightStopped{target.error, "cannot find the folder of the listing " + listing.board_path +
                                         "; nothing was changed"};
  }
  std::optional<HostStat> stat = files_.StatOf(target.host_path);
  if (stat && stat->is_directory) {
    throw NightStopped{code::kAccessDenied,
                       "the listing " + listing.board_path + " is a folder; nothing was changed"};
  }
  RefuseNightFolder(listing.board_path, target.parent);
  const std::string kept = JoinPath(folder, listing.file);
  const std::string staged = target.host_path + kStagedSuffix;
  if (dry_run_) return Replacement{staged, target.host_path};
  if (files_.Exists(staged)) files_.Remove(staged);
  WriteDurableLike(files_, staged, files_.Read(kept), stat ? target.host_path : kept,
                   stat.has_value());
  return Replacement{staged, target.host_path};
}

// The file keeps its bytes up to the tail the backup holds, and gets that tail back: a
// night that cut an end mark off it is undone too. When a night since moved it aside,
// the file as it was is the start of the first copy moved since.
std::string Night::PutBackOwnFile(std::string_view name, const std::optional<uint64_t>& length,
                                  const std::string& tail, const std::string& staging,
                                  const std::vector<std::string>& rotated, Journal& journal) {
  const std::string path = OwnFilePath(name);
  std::optional<HostStat> stat = files_.StatOf(path);
  if (!length) {
    if (stat) journal.removals.push_back(path);
    return "  " + std::string(name) + ": none, as before that night";
  }
  const uint64_t keep = *length - std::min<uint64_t>(*length, tail.size());
  auto moved = std::find_if(rotated.begin(), rotated.end(), [&](const std::string& file) {
    return file.size() > name.size() + 1 && file.ends_with("-" + std::string(name));
  });
  if (moved != rotated.end()) {
    return BeforeTheNight(name, JoinPath(kRotatedLogs, *moved), keep, *length, tail, staging,
                          journal);
  }
  if ((stat ? stat->size : 0) < keep) {
    throw NightStopped{code::kDeviceIoError, path + " is shorter than before that night (" +
                                                 std::to_string(*length) +
                                                 " bytes); nothing was changed"};
  }
  if (!dry_run_) files_.WriteDurable(staging, tail);
  journal.additions.push_back(Addition{path, staging, keep});
  return "  " + std::string(name) + ": its " + std::to_string(*length) +
         " bytes of before that night";
}

// The whole file is staged, and put in place of the current one by cutting that to
// nothing and appending: done again after a stop, it gives the same bytes.
std::string Night::BeforeTheNight(std::string_view name, const std::string& from, uint64_t keep,
                                  uint64_t length, const std::string& tail,
                                  const std::string& staging, Journal& journal) {
  std::string bytes = files_.Read(from);
  if (bytes.size() < keep) {
    throw NightStopped{code::kDeviceIoError,
                       from + " is shorter than its file before that night (" +
                           std::to_string(length) + " bytes); nothing was changed"};
  }
  bytes.resize(static_cast<size_t>(keep));
  if (!dry_run_) files_.WriteDurable(staging, bytes + tail);
  journal.additions.push_back(Addition{OwnFilePath(name), staging, 0});
  return "  " + std::string(name) + ": its " + std::to_string(length) +
         " bytes of before that night, from " + from;
}

/// The files moved into the logs folder after last, oldest first.
std::vector<std::string> Night::RotatedSince(const std::string& last) {
  if (!files_.Exists(kRotatedLogs)) return {};
  std::vector<std::string> names;
  for (const std::string& name : files_.List(kRotatedLogs)) {
    if (name > last) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// Every log posted since the night began: logs are posted in the order of their names,
/// and the night's first log is the oldest of them. The logs still queued lose their
/// progress too.
std::vector<std::string> Night::LogsPostedSince(const std::string& first) {
  std::set<std::string> names;
  for (const std::string& name : files_.List(kArchive)) {
    if (name >= first) names.insert(name);
  }
  for (const std::string& name : files_.List(kQueue)) names.insert(name);
  return std::vector<std::string>(names.begin(), names.end());
}

/// Taken at the night's first install, before anything of the night is in place: the
/// progress file and the run's own files are as the night found them.
NightStart Night::StartOfNight(const std::string& name) {
  NightStart start{name, ProgressOf(name), {}, {}, {}, {}, std::string()};
  LookAtOwnFile(kRunLogName, start.run_log, start.run_log_tail);
  LookAtOwnFile(kErrorFileName, start.error_file, start.error_file_tail);
  for (const std::string& moved : RotatedSince("")) {
    start.rotated_last = std::max(*start.rotated_last, moved);
  }
  return start;
}

void Night::LookAtOwnFile(std::string_view own_file, std::optional<uint64_t>& length,
                          std::string& tail) {
  std::string path = OwnFilePath(own_file);
  std::optional<HostStat> stat = files_.StatOf(path);
  if (!stat) return;
  length = stat->size;
  tail = ReadTail(files_, path, stat->size, NightBackups::kTail);
}

}  // namespace vestra::night_work
