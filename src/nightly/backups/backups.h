#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nightly/backups/installed.h"
#include "nightly/commit/journal.h"
#include "nightly/store/night_files.h"

namespace vestra {

/// What a night found before its first chunk was put in place: what undoing the night
/// needs besides the listings.
struct NightStart {
  /// The first log the night posted, and how far it was posted before the night.
  std::string log;
  Progress progress;
  /// The lengths of VESTRA.LOG and VESTRA.ERR; nullopt when there was none.
  std::optional<uint64_t> run_log;
  std::optional<uint64_t> error_file;
  /// Their last bytes (up to 128): what a run appending to them may cut off at an end
  /// mark, so that they can be put back as they were.
  std::string run_log_tail;
  std::string error_file_tail;
  /// The newest file in the folder of moved run logs ("" when there was none): every
  /// file moved there since sorts after it. nullopt in a backup of an earlier version.
  std::optional<std::string> rotated_last;
  friend bool operator==(const NightStart&, const NightStart&) = default;
};

/// One listing in a backup: the file that holds its bytes, and the listing's path as
/// the config file spells it, so that a board moved or mounted elsewhere is found again.
struct BackedUp {
  std::string file;
  std::string board_path;
  friend bool operator==(const BackedUp&, const BackedUp&) = default;
};

/// The file LISTINGS of a backup.
struct BackupIndex {
  NightStart start;
  std::vector<BackedUp> listings;
  friend bool operator==(const BackupIndex&, const BackupIndex&) = default;
};

/// The file LISTINGS of a folder where a restore kept the listings changed since the
/// night it undid: the backup it put back, and each listing kept (file and board path).
struct KeptAside {
  std::string backup;
  std::vector<BackedUp> listings;
  friend bool operator==(const KeptAside&, const KeptAside&) = default;
};

std::string EncodeKeptAside(const KeptAside& kept);
std::optional<KeptAside> DecodeKeptAside(std::string_view text);

std::string EncodeBackupIndex(const BackupIndex& index);
/// nullopt for anything that is not a whole index.
std::optional<BackupIndex> DecodeBackupIndex(std::string_view text);

/// What pruning removed.
struct Pruned {
  /// Whole backups of older nights.
  int backups = 0;
  /// Backups that a failed or killed night left unfinished.
  int unfinished = 0;
  /// The listings restores kept aside as edited, with the backups they were restored from.
  int edited = 0;
};

/// The listings as they were before a night, in a folder of that night's own under the
/// backups folder (named by the night's stamp and a number), one file each
/// (number-name), with a file LISTINGS that names where each came from. A backup is only
/// ever in place whole: it is made in a folder of another name and put in place by one
/// rename once all of it is on the disk.
class NightBackups {
 public:
  /// edited: where restores keep the listings changed since the night they undo, which
  /// go when that night's backup goes.
  NightBackups(NightFiles& files, std::string backups, std::string stamp, std::string edited = "")
      : files_(files),
        backups_(std::move(backups)),
        stamp_(std::move(stamp)),
        edited_(std::move(edited)) {}

  /// Notes the listing (its host path and its path in the config) for the backup, once
  /// a night: before the first chunk that replaces it.
  void BackUp(const std::string& listing, const std::string& board_path);
  /// Notes what the night is about to put in place of the listing (backed up first);
  /// tells the lines it adds when the night is at its last chunk (last), else leaves
  /// that to the night's end.
  void Installing(const std::string& listing, std::string_view bytes, bool last);
  /// Puts what BackUp and Installing noted on the disk, with start, before anything is
  /// replaced.
  void Complete(const NightStart& start);
  /// The night's backup folder, once it is in place whole; empty until then.
  const std::string& folder() const { return folder_; }
  /// The newest whole backup, when its night was stopped before its end: this night
  /// finishes that one and goes on with its backup, taking none of its own. host_path_of
  /// finds a listing's host path by its board path (nullopt when it cannot be found).
  /// Gives that night's start.
  std::optional<NightStart> Adopt(
      const std::function<std::optional<std::string>(const std::string&)>& host_path_of);
  /// The night has come to its end: its backup notes the lines its installs added and is
  /// no longer one a later night goes on.
  void Close();
  /// The marks of every whole backup whose night did not come to its end.
  std::vector<std::string> OpenMarks();
  /// Removes all but the newest keep whole backups, and every unfinished one.
  Pruned Prune(int keep);
  /// The names of the whole backups, oldest first.
  std::vector<std::string> Whole();
  /// A name the night gives a backup folder (20261223-043000-01), and nothing else.
  static bool IsName(const std::string& name);
  /// The folder of that name is a backup in place whole.
  bool IsWhole(const std::string& name);
  const std::string& backups() const { return backups_; }
  /// The most bytes of VESTRA.LOG and VESTRA.ERR a backup keeps.
  static constexpr uint64_t kTail = 128;

  /// A backup folder is made under its name and this until it is whole.
  static constexpr const char* kUnfinishedSuffix = ".unfinished";
  /// The index in each backup folder.
  static constexpr const char* kIndex = "LISTINGS";
  /// What the night installed in each listing (installed.h); not in a backup of an
  /// earlier version.
  static constexpr const char* kInstalled = "INSTALLED";
  /// Each install since INSTALLED was last written (installed.h), appended: INSTALLED
  /// and what this adds to it tell what the night installed last.
  static constexpr const char* kInstalls = "INSTALLS";
  /// In a backup whose night has not come to its end (stopped, or under way).
  static constexpr const char* kOpen = "OPEN";

  /// What the night of the backup folder installed in each listing, INSTALLS put over
  /// INSTALLED; nullopt when INSTALLED is not a whole file. *last gets the number of the
  /// night's last install that they hold.
  static std::optional<std::vector<Installed>> ReadInstalled(NightFiles& files,
                                                             const std::string& folder,
                                                             uint64_t* last = nullptr);

 private:
  void WriteFiles(const std::string& folder);
  void NoteAddedLines();
  /// Writes what the installs noted: appended to INSTALLS, or INSTALLED whole when INSTALLS
  /// may end cut short or has grown large.
  void WriteInstalls();
  void WriteInstalledWhole();
  std::string BeforeTheNight(const std::string& listing, const std::string& file);
  /// What the night noted it installed from the backup's file, or installed_.end().
  std::vector<Installed>::iterator RecordOf(const std::string& file);
  void RemoveBackup(const std::string& folder);
  int PruneEdited();
  bool IsFolder(const std::string& name);

  NightFiles& files_;
  std::string backups_;
  std::string stamp_;
  std::string edited_;
  std::string folder_;
  BackupIndex index_;
  std::vector<Installed> installed_;
  /// The number of the night's last install noted.
  uint64_t installs_ = 0;
  /// The files of the listings installed since what is on the disk was written.
  std::set<std::string> unwritten_;
  /// The files of the listings whose added lines were told since what is on the disk was
  /// written.
  std::set<std::string> lines_told_;
  /// INSTALLS may end in a record cut short (an adopted backup): INSTALLED is written
  /// whole.
  bool whole_due_ = false;
  /// The bytes appended to INSTALLS since INSTALLED was written.
  uint64_t appended_ = 0;
  /// The listings noted and not yet written: host path and file name.
  std::vector<std::pair<std::string, std::string>> pending_;
  /// The listings backed up, by host path: the file that holds each.
  std::map<std::string, std::string> kept_;
  /// The files of the listings whose added lines are not yet told for what was
  /// installed last.
  std::set<std::string> lines_untold_;
};

}  // namespace vestra
