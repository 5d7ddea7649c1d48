#include "nightly/commit/commit.h"

#include "nightly/commit/transaction.h"
#include "nightly/store/night_paths.h"

namespace vestra {

namespace {

using namespace night_path;

/// Syncs each folder once, in their order.
void SyncEach(const std::set<std::string>& folders, std::vector<FileStep>& steps) {
  for (const std::string& folder : folders) steps.push_back(FileStep::SyncFolder(folder));
}

/// The logs go back into the queue, posted as far as they were before the night of the
/// backup: the first of them as far as done, the others not at all.
void PutBackIntoQueue(const Journal& journal, std::vector<FileStep>& steps) {
  for (const std::string& name : journal.requeued) {
    steps.push_back(FileStep::RenameIfPresent(JoinPath(kArchive, name), JoinPath(kQueue, name)));
  }
  steps.push_back(FileStep::SyncFolder(kQueue));
  steps.push_back(FileStep::SyncFolder(kArchive));
  for (const std::string& name : journal.requeued) {
    std::string progress = JoinPath(kProgress, name);
    if (name == journal.log && journal.done != Progress{}) {
      steps.push_back(FileStep::WriteSmall(progress, EncodeProgress(journal.done)));
    } else {
      steps.push_back(FileStep::RemoveIfPresent(progress));
    }
  }
  steps.push_back(FileStep::SyncFolder(kProgress));
}

Transaction TransactionOf(NightFiles& files, const Journal& journal) {
  return Transaction(files, WorkOf(journal), StepsOf(journal));
}

}  // namespace

// A staged listing copy bears a name of the night's own, so one still there has not
// been renamed yet. A run log moved aside leaves its board name free for the next run of
// VESTRA, which may have begun a new one before the journal is finished: that one stays.
// The run log and the error file are cut back before they are appended to. A file the
// run made must keep its name on the disk before the journal goes.
std::vector<FileStep> StepsOf(const Journal& journal) {
  std::vector<FileStep> steps;
  std::set<std::string> folders;
  for (const Replacement& replacement : journal.replacements) {
    steps.push_back(journal.rotation
                        ? FileStep::MoveIfFree(replacement.staged, replacement.listing)
                        : FileStep::RenameIfPresent(replacement.staged, replacement.listing));
    folders.insert(FolderOf(replacement.listing));
    folders.insert(FolderOf(replacement.staged));
  }
  SyncEach(folders, steps);
  std::set<std::string> own_folders;
  for (const Addition& addition : journal.additions) {
    steps.push_back(FileStep::CutThenAppend(addition.file, addition.keep, addition.staged));
    own_folders.insert(FolderOf(addition.file));
  }
  for (const std::string& removal : journal.removals) {
    steps.push_back(FileStep::RemoveIfPresent(removal));
    own_folders.insert(FolderOf(removal));
  }
  SyncEach(own_folders, steps);
  if (journal.restore) {
    PutBackIntoQueue(journal, steps);
  } else if (!journal.rotation) {
    steps.push_back(
        FileStep::WriteSmall(JoinPath(kProgress, journal.log), EncodeProgress(journal.done)));
  }
  return steps;
}

void Commit(NightFiles& files, const Journal& journal, const std::set<std::string>& staged_in) {
  TransactionOf(files, journal).Commit(staged_in, kJournal, EncodeJournal(journal));
}

void FinishJournal(NightFiles& files, const Journal& journal) {
  TransactionOf(files, journal).Replay(kJournal);
}

std::string WorkOf(const Journal& journal) {
  if (journal.restore) return "the restore";
  if (journal.rotation) return "the move of VESTRA.LOG and VESTRA.ERR aside";
  return "the install of chunk " + std::to_string(journal.done.chunks) + " of " + journal.log;
}

}  // namespace vestra
