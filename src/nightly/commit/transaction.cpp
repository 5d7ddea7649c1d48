#include "nightly/commit/transaction.h"

#include "nightly/commit/commit_files.h"

namespace vestra {

namespace {

bool Renames(const FileStep& step) {
  return step.kind == FileStep::Kind::kRenameIfPresent || step.kind == FileStep::Kind::kMoveIfFree;
}

}  // namespace

void Transaction::Do(const FileStep& step) {
  switch (step.kind) {
    case FileStep::Kind::kRenameIfPresent:
      if (files_.Exists(step.path)) files_.Rename(step.path, step.to);
      break;
    case FileStep::Kind::kMoveIfFree:
      if (files_.Exists(step.path) && !files_.Exists(step.to)) files_.Rename(step.path, step.to);
      break;
    case FileStep::Kind::kCutThenAppend:
      ApplyAddition(files_, Addition{step.path, step.to, step.keep});
      break;
    case FileStep::Kind::kRemoveIfPresent:
      if (files_.Exists(step.path)) files_.Remove(step.path);
      break;
    case FileStep::Kind::kWriteSmall:
      files_.ReplaceDurable(step.path, step.bytes);
      break;
    case FileStep::Kind::kSyncFolder:
      files_.SyncFolder(step.path);
      break;
  }
}

void Transaction::Apply(const std::string& journal_path) {
  for (const FileStep& step : steps_) Do(step);
  files_.Remove(journal_path);
  files_.SyncFolder(FolderOf(journal_path));
}

/// Every name the steps write, as the user running: each file appended to, and each
/// folder whose names change (a file to be made stands in one).
std::set<std::string> Transaction::WrittenBy(const std::string& journal_folder) {
  std::set<std::string> written = {journal_folder};
  for (const FileStep& step : steps_) {
    switch (step.kind) {
      case FileStep::Kind::kRenameIfPresent:
      case FileStep::Kind::kMoveIfFree:
        written.insert(FolderOf(step.to));
        written.insert(FolderOf(step.path));
        break;
      case FileStep::Kind::kCutThenAppend:
        written.insert(files_.Exists(step.path) ? step.path : FolderOf(step.path));
        written.insert(FolderOf(step.to));
        break;
      case FileStep::Kind::kRemoveIfPresent:
      case FileStep::Kind::kWriteSmall:
        written.insert(FolderOf(step.path));
        break;
      case FileStep::Kind::kSyncFolder:
        // Putting a folder's names on the disk changes none of them.
        break;
    }
  }
  return written;
}

/// A right taken away after the night's first look stops the work here, before the
/// journal commits it, rather than half way through its renames.
void Transaction::RefuseWhatCannotBeWritten(const std::string& journal_folder) {
  for (const std::string& path : WrittenBy(journal_folder)) {
    if (HostError error = files_.host().MayWrite(path); error != HostError::kNone) {
      throw NightStopped{ErrorCodeOf(error), "cannot write " + path + ": " +
                                                 std::string(HostErrorWords(error)) +
                                                 "; nothing of " + work_ +
                                                 " was done, and a night does it once the "
                                                 "user running may write there"};
    }
  }
}

/// What a journal stopped part way has done, for the report: which of its renamed files
/// are in place, and that the next night finishes the rest.
std::string Transaction::CommittedPart(const std::string& journal_path) {
  HostStat stat;
  std::string placed;
  std::string waiting;
  for (const FileStep& step : steps_) {
    if (!Renames(step)) continue;
    const bool staged = files_.host().Stat(step.path, &stat) != HostError::kMissing;
    std::string& list = staged ? waiting : placed;
    list += (list.empty() ? "" : ", ") + step.to;
  }
  return work_ + " is committed (" + journal_path +
         " is on the disk); in place: " + (placed.empty() ? std::string("none") : placed) +
         "; still to do: " + (waiting.empty() ? std::string("the rest of its steps") : waiting) +
         "; the next night finishes it before anything else";
}

template <typename Work>
void Transaction::SayingWhatIsCommitted(const std::string& journal_path, Work work) {
  try {
    work();
  } catch (const NightStopped& stopped) {
    HostStat stat;
    if (files_.host().Stat(journal_path, &stat) == HostError::kMissing) throw;
    throw NightStopped{stopped.code, stopped.message + "; " + CommittedPart(journal_path)};
  }
}

void Transaction::Commit(const std::set<std::string>& staged_in, const std::string& journal_path,
                         std::string_view journal) {
  std::set<std::string> folders = staged_in;
  const std::string journal_folder = FolderOf(journal_path);
  folders.insert(journal_folder);
  for (const std::string& folder : folders) files_.SyncFolder(folder);
  RefuseWhatCannotBeWritten(journal_folder);
  SayingWhatIsCommitted(journal_path, [&] {
    files_.ReplaceDurable(journal_path, journal);
    Apply(journal_path);
  });
}

void Transaction::Replay(const std::string& journal_path) {
  SayingWhatIsCommitted(journal_path, [&] { Apply(journal_path); });
}

}  // namespace vestra
