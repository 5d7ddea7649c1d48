#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nightly/store/night_files.h"

namespace vestra {

/// One plain step of a transaction over the night's files. Each can be done again and
/// gives the same files, so that a transaction stopped anywhere is finished by doing all
/// of its steps once more.
struct FileStep {
  enum class Kind {
    /// path takes the name to, over a file of that name, if path is still there.
    kRenameIfPresent,
    /// path takes the name to if path is still there and to is not: a file made under to
    /// since stays.
    kMoveIfFree,
    /// path is cut back to its first keep bytes (made when missing), then the bytes of
    /// the file to are appended and reach the disk.
    kCutThenAppend,
    /// path goes, if it is there.
    kRemoveIfPresent,
    /// bytes are the whole file at path, replaced in one step.
    kWriteSmall,
    /// The names in the folder path reach the disk.
    kSyncFolder,
  };
  Kind kind;
  std::string path;
  std::string to;
  uint64_t keep = 0;
  std::string bytes;

  static FileStep RenameIfPresent(std::string from, std::string to) {
    return {Kind::kRenameIfPresent, std::move(from), std::move(to), 0, {}};
  }
  static FileStep MoveIfFree(std::string from, std::string to) {
    return {Kind::kMoveIfFree, std::move(from), std::move(to), 0, {}};
  }
  static FileStep CutThenAppend(std::string file, uint64_t keep, std::string staged) {
    return {Kind::kCutThenAppend, std::move(file), std::move(staged), keep, {}};
  }
  static FileStep RemoveIfPresent(std::string path) {
    return {Kind::kRemoveIfPresent, std::move(path), {}, 0, {}};
  }
  static FileStep WriteSmall(std::string path, std::string bytes) {
    return {Kind::kWriteSmall, std::move(path), {}, 0, std::move(bytes)};
  }
  static FileStep SyncFolder(std::string folder) {
    return {Kind::kSyncFolder, std::move(folder), {}, 0, {}};
  }
};

/// A change of the night's files made whole or not at all: the folders where its new
/// files were staged hold their names on the disk, every name it writes may be written by
/// the user running, its journal is on the disk whole, then its steps are done in order
/// and the journal goes. Stopped anywhere after the journal is in place, the steps are
/// done again by Replay. A failure ends the night (NightStopped), saying what is
/// committed once the journal is written.
class Transaction {
 public:
  /// work: what the transaction is, in the report's words ("the restore").
  Transaction(NightFiles& files, std::string work, std::vector<FileStep> steps)
      : files_(files), work_(std::move(work)), steps_(std::move(steps)) {}

  /// Commits the steps with journal (their record, as the journal file holds it) at
  /// journal_path.
  void Commit(const std::set<std::string>& staged_in, const std::string& journal_path,
              std::string_view journal);
  /// Does the steps of a journal found in place at journal_path, then removes it.
  void Replay(const std::string& journal_path);

 private:
  void Apply(const std::string& journal_path);
  void Do(const FileStep& step);
  std::set<std::string> WrittenBy(const std::string& journal_folder);
  void RefuseWhatCannotBeWritten(const std::string& journal_folder);
  std::string CommittedPart(const std::string& journal_path);
  /// Does work, which writes the journal or does it; stopped while the journal is in
  /// place, the stop says what is committed and that the next night finishes it.
  template <typename Work>
  void SayingWhatIsCommitted(const std::string& journal_path, Work work);

  NightFiles& files_;
  std::string work_;
  std::vector<FileStep> steps_;
};

}  // namespace vestra
