#pragma once

// The night as one piece of work: its sequence is in night.cpp, and each of its parts
// (taking the log, the queue, the chunk run, the install, the recovery, the restore)
// in a file of its own beside it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "driver/command_line.h"
#include "driver/listing_locks.h"
#include "driver/main_sequence.h"
#include "host/cp437.h"
#include "input/dir_list.h"
#include "nightly/backups/backups.h"
#include "nightly/backups/installed.h"
#include "nightly/backups/listing_diff.h"
#include "nightly/backups/rotation.h"
#include "nightly/command/options.h"
#include "nightly/commit/commit.h"
#include "nightly/commit/commit_files.h"
#include "nightly/commit/journal.h"
#include "nightly/hosts/scratch_host_files.h"
#include "nightly/hosts/staged_own_files.h"
#include "nightly/hosts/watched_host_files.h"
#include "nightly/logs/chunks.h"
#include "nightly/logs/log_identity.h"
#include "nightly/logs/log_look.h"
#include "nightly/logs/near_name.h"
#include "nightly/night/night.h"
#include "nightly/night/night_report.h"
#include "nightly/plan/check.h"
#include "nightly/plan/log_rules.h"
#include "nightly/plan/night_plan.h"
#include "nightly/store/night_files.h"
#include "nightly/store/night_names.h"
#include "nightly/store/night_paths.h"
#include "posting/passes.h"
#include "posting/posting_driver.h"
#include "run/own_files.h"

namespace vestra::night_work {

using namespace night_path;

/// A listing's new bytes wait under this name beside it until the rename.
inline constexpr const char* kStagedSuffix = ".$vestra";

/// The final picture of a run, shown only when the run failed.
class FinalPicture : public Display {
 public:
  void Final(const ScreenCells& cells) override { picture_ = ScreenPicture(cells); }
  const std::string& picture() const { return picture_; }

 private:
  std::string picture_;
};

/// "1 chunk", "2 chunks".
inline std::string Counted(long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// How many files no listing holds the night tells apart by name; past them it counts
/// only how many records name another, so that its memory stays the same however many
/// files a night's logs name that no listing holds.
inline constexpr size_t kMostNotFoundNamed = 2000;

/// A file no listing holds: the downloads its records had, and whether one uploaded it.
struct NotFoundFile {
  long downloads = 0;
  bool uploaded = false;
};

/// The records of VESTRA.ERR, by kind.
struct ErrorRecords {
  int conflicts = 0;
  int not_found = 0;
  /// The files no listing holds (their names before the dot, as the records give them)
  /// and what the chunk's records did with each.
  std::map<Text, NotFoundFile> not_found_files;
};

/// A listing a restore found changed since the night it undoes: kept whole before it is
/// put back.
struct EditedListing {
  BackedUp listing;
  std::string host_path;
  std::string bytes;
  /// The lines it holds that the night's install did not.
  std::vector<std::string> lines;
};

/// What the last night installed in a listing, and the backup that says so.
struct LastInstall {
  std::string backup;
  Installed record;
};

class Night {
 public:
  Night(NightWords words, Platform platform, const NightSettings& settings, std::string& report)
      : words_(std::move(words)),
        platform_(std::move(platform)),
        settings_(settings),
        report_(report),
        files_(platform_.files),
        now_(platform_.clock.Now()),
        stamp_(StampOf(now_)),
        backups_(files_, kBackups, stamp_, kEdited) {}

  int Run();
  /// Tonight's night over copies of the board in a scratch folder: what it would change
  /// in each listing (50 entries each, all with full), and nothing changed on the board.
  /// The check's report shows the plan when it holds a problem.
  int Preview(bool full);
  /// dry_run: says what the restore would do and changes nothing.
  int Restore(const std::string& which, bool dry_run = false);

 private:
  /// A board path as VESTRA finds it. The paths remember what they found, and the night
  /// and its runs change the folders between looks, so each look starts afresh.
  ResolvedPath Resolve(std::string_view board_path) {
    BoardPaths paths(platform_.files, platform_.drives,
                     std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
    return paths.Resolve(board_path);
  }
  void Say(const std::string& line) {
    report_ += line;
    report_ += '\n';
  }
  bool RunsAsTheBoardsUser();
  std::optional<int> ReadListingsToLock(std::vector<Text>& listings);
  std::optional<int> LockWorkingFolder(int& lock, const std::string& who);
  std::optional<int> WaitForListingLocks(ListingLocks& locks, const std::vector<Text>& listings,
                                         const std::string& who);
  int Steps();
  void SayTotals();
  void SayNotFound();
  std::string FilesNotFound() const;
  void AppendToNightLog(size_t from, int& status, const std::string& who = "Night");
  int EndedUnlogged(int status, const std::string& who);
  std::optional<int> StopsBeforeItBegins();

  void MakeFolders();
  void GoOnWithStoppedNight();
  void Recover(bool restoring = false);
  [[noreturn]] void RefuseJournal(JournalState state);
  void FinishInstall(const Journal& journal);
  void TakeLog();
  void SayNoNewLog(const Text& board_path);
  void StopAtAChangedLog();
  void RefuseUnreadableFolder(const std::string& folder, const Text& board_path);
  bool ReadyToTake(const std::string& log, const Text& board_path);
  void ForgetUnfinished();
  void PostQueue();
  /// last: no queued log follows it.
  bool PostLog(const std::string& name, bool last);
  bool StillHeldOpen(const std::string& name, const std::string& path);
  void RefuseTwin(const std::string& name, const std::string& path, const ArchivedStart& twin);
  void LeaveStillOpen(const std::string& name, const Progress& progress);
  bool SizeStandsStill(const std::string& path);
  void RefuseLfLog(const std::string& name, const std::string& path);
  void SetTailAside(const std::string& name, PieceReader& log, const LogShape& shape);
  void Trouble(int code, const std::string& message);
  Progress ProgressOf(const std::string& name);
  [[noreturn]] void StopChanged(const std::string& name, const Progress& progress);
  /// last: the queue's last chunk, as far as the night can tell.
  void PostChunk(const std::string& name, PieceReader& log, const Chunk& chunk, Progress& progress,
                 bool last);
  std::vector<Addition> RunVestraOnChunk(const std::string& which);
  std::string OwnFilePath(std::string_view name);
  std::vector<std::string> ChunkArguments() const;
  std::vector<Text> ReadListings(int* error = nullptr);
  void RemoveStaleCopies(const std::vector<Text>& listings);
  void Install(const std::string& name, const std::vector<Text>& listings, const Progress& done,
               const std::vector<Addition>& additions, bool last);
  void RefuseNightFolder(const Text& listing, const std::string& folder);
  void Stage(const std::string& bytes, const std::string& listing, const std::string& staged);
  void Archive(const std::string& name, const Progress& progress);
  void PruneBackups();
  int RestoreSteps(const std::string& which, ListingLocks& locks);
  std::string ChosenBackup(const std::string& which);
  BackupIndex IndexOf(const std::string& folder);
  void PutBack(const std::string& folder, const BackupIndex& index);
  void SayPutBack(const std::string& folder, const BackupIndex& index, bool compared,
                  const std::vector<EditedListing>& edited, const std::string& kept,
                  const std::vector<std::string>& put_back,
                  const std::vector<std::string>& requeued);
  std::map<std::string, LastInstall> LastInstalls(const std::string& folder);
  std::optional<std::vector<Installed>> InstalledOf(const std::string& folder);
  std::optional<EditedListing> ChangedSince(const BackedUp& listing, const LastInstall& last);
  std::string KeepAside(const std::string& folder, const std::vector<EditedListing>& edited);
  void SayJournalFirst();
  void CopyBoard(ScratchHostFiles& scratch);
  /// name_only: an empty file of that name.
  void CopyIntoScratch(ScratchHostFiles& scratch, const std::string& path, bool name_only = false);
  void MakeFoldersInScratch(ScratchHostFiles& scratch, const std::string& folder);
  int PreviewOn(ScratchHostFiles& host, bool full);
  void SayChanges(const std::vector<ChangedEntry>& changes, bool full);
  void SayConflictsAdded(ScratchHostFiles& host, bool full);
  Replacement StageBackedUp(const std::string& folder, const BackedUp& listing);
  std::string PutBackOwnFile(std::string_view name, const std::optional<uint64_t>& length,
                             const std::string& tail, const std::string& staging,
                             const std::vector<std::string>& rotated, Journal& journal);
  std::string BeforeTheNight(std::string_view name, const std::string& from, uint64_t keep,
                             uint64_t length, const std::string& tail, const std::string& staging,
                             Journal& journal);
  std::vector<std::string> LogsPostedSince(const std::string& first);
  std::vector<std::string> RotatedSince(const std::string& last);
  NightStart StartOfNight(const std::string& name);
  void LookAtOwnFile(std::string_view own_file, std::optional<uint64_t>& length, std::string& tail);
  ErrorRecords CountErrorRecords(const std::vector<Addition>& additions);
  void AddErrorRecords(const ErrorRecords& added);

  NightWords words_;
  Platform platform_;
  NightSettings settings_;
  std::string& report_;
  NightFiles files_;
  ClockReading now_;
  std::string stamp_;
  NightBackups backups_;

  /// The plan the night made once it held its locks.
  NightPlan plan_;
  /// The listings the config names, read once the working folder is locked.
  std::vector<Text> listings_;
  std::set<std::string> replaced_;
  int logs_posted_ = 0;
  int chunks_posted_ = 0;
  long records_posted_ = 0;
  int conflicts_ = 0;
  int not_found_ = 0;
  std::map<Text, NotFoundFile> not_found_files_;
  /// Not-found records of files past the kMostNotFoundNamed the night tells apart.
  long not_found_unnamed_ = 0;
  Pruned pruned_;
  /// A restore that only says what it would do.
  bool dry_run_ = false;
  /// The preview's scratch folder.
  std::string scratch_;
  std::optional<NightStart> start_;
  /// The first log that could not be posted as it stood, which ends the night non-zero
  /// once the queue has been gone through.
  std::optional<NightStopped> log_trouble_;
};

}  // namespace vestra::night_work
