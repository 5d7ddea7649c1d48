#include "nightly/commit/commit.h"

#include "nightly/commit/commit_files.h"
#include "nightly/store/night_paths.h"

namespace vestra {

namespace {

using namespace night_path;

/// The logs go back into the queue, posted as far as they were before the night of the
/// backup: the first of them as far as done, the others not at all.
void PutBackIntoQueue(NightFiles& files, const Journal& journal) {
  for (const std::string& name : journal.requeued) {
    std::string archived = JoinPath(kArchive, name);
    if (files.Exists(archived)) files.Rename(archived, JoinPath(kQueue, name));
  }
  files.SyncFolder(kQueue);
  files.SyncFolder(kArchive);
  for (const std::string& name : journal.requeued) {
    std::string progress = JoinPath(kProgress, name);
    if (name == journal.log && journal.done != Progress{}) {
      files.ReplaceDurable(progress, EncodeProgress(journal.done));
    } else if (files.Exists(progress)) {
      files.Remove(progress);
    }
  }
  files.SyncFolder(kProgress);
}

/// A staged listing copy bears a name of the night's own, so one still there has not
/// been renamed yet. A run log moved aside leaves its board name free for the next run of
/// VESTRA, which may have begun a new one before the journal is finished: that one stays.
bool StillToRename(NightFiles& files, const Journal& journal, const Replacement& replacement) {
  if (!files.Exists(replacement.staged)) return false;
  return !journal.rotation || !files.Exists(replacement.listing);
}

// Every step can be done again: a staged copy that is gone has been renamed already, and
// the run log and the error file are cut back before they are appended to.
void DoJournal(NightFiles& files, const Journal& journal) {
  std::set<std::string> folders;
  for (const Replacement& replacement : journal.replacements) {
    if (StillToRename(files, journal, replacement)) {
      files.Rename(replacement.staged, replacement.listing);
    }
    folders.insert(FolderOf(replacement.listing));
    folders.insert(FolderOf(replacement.staged));
  }
  for (const std::string& folder : folders) files.SyncFolder(folder);
  // A file the run made must keep its name on the disk before the journal goes.
  std::set<std::string> own_folders;
  for (const Addition& addition : journal.additions) {
    ApplyAddition(files, addition);
    own_folders.insert(FolderOf(addition.file));
  }
  for (const std::string& removal : journal.removals) {
    if (files.Exists(removal)) files.Remove(removal);
    own_folders.insert(FolderOf(removal));
  }
  for (const std::string& folder : own_folders) files.SyncFolder(folder);
  if (journal.restore) {
    PutBackIntoQueue(files, journal);
  } else if (!journal.rotation) {
    files.ReplaceDurable(JoinPath(kProgress, journal.log), EncodeProgress(journal.done));
  }
  files.Remove(kJournal);
  files.SyncFolder(kFolder);
}

/// What a journal stopped part way has done, for the report: which of its files are in
/// place, and that the next night finishes the rest.
std::string CommittedPart(NightFiles& files, const Journal& journal) {
  HostStat stat;
  std::string placed;
  std::string waiting;
  for (const Replacement& replacement : journal.replacements) {
    const bool staged = files.host().Stat(replacement.staged, &stat) != HostError::kMissing;
    std::string& list = staged ? waiting : placed;
    list += (list.empty() ? "" : ", ") + replacement.listing;
  }
  return WorkOf(journal) + " is committed (" + kJournal +
         " is on the disk); in place: " + (placed.empty() ? std::string("none") : placed) +
         "; still to do: " + (waiting.empty() ? std::string("the rest of its steps") : waiting) +
         "; the next night finishes it before anything else";
}

/// Every name the work writes, as the user running: each file it appends to, and each
/// folder whose names it changes (a file to be made stands in one).
std::set<std::string> WrittenBy(NightFiles& files, const Journal& journal) {
  std::set<std::string> written = {kFolder};
  for (const Replacement& replacement : journal.replacements) {
    written.insert(FolderOf(replacement.listing));
    written.insert(FolderOf(replacement.staged));
  }
  for (const Addition& addition : journal.additions) {
    written.insert(files.Exists(addition.file) ? addition.file : FolderOf(addition.file));
    written.insert(FolderOf(addition.staged));
  }
  for (const std::string& removal : journal.removals) written.insert(FolderOf(removal));
  if (journal.restore) {
    written.insert({kQueue, kArchive, kProgress});
  } else if (!journal.rotation) {
    written.insert(kProgress);
  }
  return written;
}

/// A right taken away after the night's first look stops the work here, before the
/// journal commits it, rather than half way through its renames.
void RefuseWhatCannotBeWritten(NightFiles& files, const Journal& journal) {
  for (const std::string& path : WrittenBy(files, journal)) {
    if (HostError error = files.host().MayWrite(path); error != HostError::kNone) {
      throw NightStopped{ErrorCodeOf(error), "cannot write " + path + ": " +
                                                 std::string(HostErrorWords(error)) +
                                                 "; nothing of " + WorkOf(journal) +
                                                 " was done, and a night does it once the "
                                                 "user running may write there"};
    }
  }
}

}  // namespace

/// Does work, which writes the journal or does it; stopped while the journal is in
/// place, the stop says what is committed and that the next night finishes it.
template <typename Work>
void SayingWhatIsCommitted(NightFiles& files, const Journal& journal, Work work) {
  try {
    work();
  } catch (const NightStopped& stopped) {
    HostStat stat;
    if (files.host().Stat(kJournal, &stat) == HostError::kMissing) throw;
    throw NightStopped{stopped.code, stopped.message + "; " + CommittedPart(files, journal)};
  }
}

void Commit(NightFiles& files, const Journal& journal, const std::set<std::string>& staged_in) {
  std::set<std::string> folders = staged_in;
  folders.insert(kFolder);
  for (const std::string& folder : folders) files.SyncFolder(folder);
  RefuseWhatCannotBeWritten(files, journal);
  SayingWhatIsCommitted(files, journal, [&] {
    files.ReplaceDurable(kJournal, EncodeJournal(journal));
    DoJournal(files, journal);
  });
}

void FinishJournal(NightFiles& files, const Journal& journal) {
  SayingWhatIsCommitted(files, journal, [&] { DoJournal(files, journal); });
}

std::string WorkOf(const Journal& journal) {
  if (journal.restore) return "the restore";
  if (journal.rotation) return "the move of VESTRA.LOG and VESTRA.ERR aside";
  return "the install of chunk " + std::to_string(journal.done.chunks) + " of " + journal.log;
}

}  // namespace vestra
