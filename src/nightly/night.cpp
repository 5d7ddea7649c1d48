#include "nightly/night.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "driver/command_line.h"
#include "driver/listing_locks.h"
#include "driver/main_sequence.h"
#include "input/dir_list.h"
#include "nightly/backups.h"
#include "nightly/chunks.h"
#include "nightly/commit_files.h"
#include "nightly/journal.h"
#include "nightly/log_look.h"
#include "nightly/night_bulletins.h"
#include "nightly/night_files.h"
#include "nightly/night_names.h"
#include "nightly/rotation.h"
#include "nightly/staged_own_files.h"
#include "nightly/watched_host_files.h"
#include "posting/passes.h"
#include "posting/posting_driver.h"
#include "run/own_files.h"

namespace vestra {

namespace {

using namespace night_path;

/// A listing's new bytes wait under this name beside it until the rename.
constexpr const char* kStagedSuffix = ".$vestra";

/// Keeps the final picture of a run, shown only when the run failed.
class KeptScreen : public Display {
 public:
  void Final(const ScreenCells& cells) override { picture_ = ScreenPicture(cells); }
  const std::string& picture() const { return picture_; }

 private:
  std::string picture_;
};

/// "1 chunk", "2 chunks".
std::string Counted(long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// The records of VESTRA.ERR, by kind.
struct ErrorRecords {
  int conflicts = 0;
  int not_found = 0;
};

class Night {
 public:
  Night(std::array<Text, kMaxWords + 1> words, Platform platform, const NightSettings& settings,
        std::string& report)
      : words_(std::move(words)),
        platform_(std::move(platform)),
        settings_(settings),
        report_(report),
        files_(platform_.files),
        now_(platform_.clock.Now()),
        stamp_(StampOf(now_)),
        backups_(files_, kBackups, stamp_) {}

  int Run();
  int Restore(const std::string& which);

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
  std::optional<int> TakeListingLocks(ListingLocks& locks, const std::vector<Text>& listings,
                                      const std::string& who);
  std::optional<int> LockWorkingFolder(int& lock, const std::string& who);
  int Steps();
  void SayTotals();
  void KeepNightLog(size_t from, int& status, const std::string& who = "Night");

  void MakeFolders();
  void Recover(bool restoring = false);
  [[noreturn]] void RefuseJournal(JournalState state);
  void FinishInstall(const Journal& journal);
  void TakeLog();
  void CheckQueuedProgress();
  void RefuseUnreadableFolder(const std::string& folder, const Text& board_path);
  bool ReadyToTake(const std::string& log, const Text& board_path);
  void ForgetUnfinished();
  void RefuseOtherFileSystem(const std::string& log, const Text& board_path);
  std::string QueueName(const std::string& log_name);
  void PostQueue();
  bool PostLog(const std::string& name);
  bool StillHeldOpen(const std::string& name, const std::string& path);
  bool StartAfterArchivedTwin(const std::string& name, PieceReader& log, uint64_t size,
                              Progress& progress);
  void LeaveStillOpen(const std::string& name, const Progress& progress);
  bool SizeStandsStill(const std::string& path);
  void RefuseLfLog(const std::string& name, const std::string& path);
  void SetTailAside(const std::string& name, PieceReader& log, const LogShape& shape);
  void Trouble(int code, const std::string& message);
  Progress ProgressOf(const std::string& name);
  [[noreturn]] void StopChanged(const std::string& name, const Progress& progress);
  void PostChunk(const std::string& name, PieceReader& log, const Chunk& chunk, Progress& progress);
  std::vector<Addition> RunVestraOnChunk(const std::string& which);
  std::string OwnFilePath(std::string_view name);
  std::vector<std::string> ChunkArguments() const;
  std::vector<Text> ReadListings(int* error = nullptr);
  void RemoveStaleCopies(const std::vector<Text>& listings);
  void Install(const std::string& name, const std::vector<Text>& listings, const Progress& done,
               const std::vector<Addition>& additions);
  void RefuseNightFolder(const Text& listing, const std::string& folder);
  void Stage(const std::string& copy, const std::string& listing, const std::string& staged);
  void Archive(const std::string& name, const Progress& progress);
  void PruneBackups();
  int RestoreSteps(const std::string& which, ListingLocks& locks);
  std::string ChosenBackup(const std::string& which);
  BackupIndex IndexOf(const std::string& folder);
  void PutBack(const std::string& folder, const BackupIndex& index);
  Replacement StageBackedUp(const std::string& folder, const BackedUp& listing);
  std::string PutBackOwnFile(std::string_view name, const std::optional<uint64_t>& length,
                             const std::string& tail, const std::string& staging,
                             const std::vector<std::string>& rotated, Journal& journal);
  std::string BeforeTheNight(std::string_view name, const std::string& from, uint64_t keep,
                             uint64_t length, const std::string& tail, const std::string& staging,
                             Journal& journal);
  std::vector<std::string> LogsPostedSince(const std::string& first);
  std::vector<std::string> RotatedSince(const std::string& last);
  void PutBackIntoQueue(const Journal& journal);
  NightStart StartOfNight(const std::string& name);
  void LookAtOwnFile(std::string_view own_file, std::optional<uint64_t>& length, std::string& tail);
  ErrorRecords CountErrorRecords(const std::vector<Addition>& additions);

  std::array<Text, kMaxWords + 1> words_;
  Platform platform_;
  NightSettings settings_;
  std::string& report_;
  NightFiles files_;
  ClockReading now_;
  std::string stamp_;
  NightBackups backups_;

  std::set<std::string> replaced_;
  int logs_posted_ = 0;
  int chunks_posted_ = 0;
  long records_posted_ = 0;
  int conflicts_ = 0;
  int not_found_ = 0;
  Pruned pruned_;
  std::optional<NightStart> start_;
  /// The first log that could not be posted as it stood, which ends the night non-zero
  /// once the queue has been gone through.
  std::optional<NightStopped> log_trouble_;
};

int Night::Run() {
  size_t report_start = report_.size();
  Say("vestra-nightly: night of " + ShownTime(now_));
  if (!RunsAsTheBoardsUser()) return night_status::kWrongUser;
  int lock = -1;
  if (std::optional<int> refused = LockWorkingFolder(lock, "night")) return *refused;
  // The folders of the listings are held for the whole night, as the working folder is.
  ListingLocks listing_locks(platform_.files);
  std::vector<Text> listings;
  std::optional<int> refused = ReadListingsToLock(listings);
  if (!refused) refused = TakeListingLocks(listing_locks, listings, "night");
  if (refused) {
    platform_.files.Close(lock);
    return *refused;
  }
  int status = Steps();
  SayTotals();
  if (status == night_status::kDone) {
    status = WriteNightBulletins(platform_, words_[1], BulletinsFolderSetting(), report_);
  }
  KeepNightLog(report_start, status);
  platform_.files.Close(lock);
  return status;
}

// What root makes in another user's folder is root's, and every later night run as the
// board's user would be refused it.
bool Night::RunsAsTheBoardsUser() {
  std::string owner;
  if (platform_.files.OtherOwner(std::string(kWorkingFolder), &owner) != HostError::kNone ||
      owner.empty()) {
    return true;
  }
  Say("This night runs as root in a working folder that belongs to " + owner +
      ": what it made would be root's, and the nights run as " + owner +
      " could not change it. Run it as " + owner +
      " (VESTRA_USER in /etc/vestra/nightly.conf); this night changed nothing.");
  return false;
}

// A config that cannot be read now for a failure of the device would leave every
// listing's folder unguarded while the later reads of the night's runs may well succeed.
// A config that is missing or not one VESTRA takes fails its run the same way, which
// then says why on its screen.
std::optional<int> Night::ReadListingsToLock(std::vector<Text>& listings) {
  int unread = 0;
  listings = ReadListings(&unread);
  if (unread != code::kDeviceIoError && unread != code::kTooManyFiles &&
      unread != code::kOutOfMemory) {
    return std::nullopt;
  }
  Say("Cannot read the config file " + words_[1] + " to lock the folders of its listings (" +
      "error code " + std::to_string(unread) + "); this night changed nothing.");
  return unread;
}

std::optional<int> Night::TakeListingLocks(ListingLocks& locks, const std::vector<Text>& listings,
                                           const std::string& who) {
  BoardPaths paths(platform_.files, platform_.drives,
                   std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
  HostError error = locks.Take(paths, listings);
  if (error == HostError::kNone) return std::nullopt;
  if (error == HostError::kLocked) {
    Say("Another night or a VESTRA run is working on the listings in " + locks.failed_folder() +
        "; this " + who + " changed nothing.");
  } else {
    Say("Cannot lock the folder " + locks.failed_folder() + " of a listing: " +
        std::string(HostErrorWords(error)) + "; this " + who + " changed nothing.");
  }
  return ErrorCodeOf(error);
}

/// The exit status when the lock cannot be had.
std::optional<int> Night::LockWorkingFolder(int& lock, const std::string& who) {
  HostError locked = platform_.files.LockFolder(std::string(kWorkingFolder), &lock);
  if (locked == HostError::kLocked) {
    Say("Another night or a VESTRA run is working in this folder; this " + who +
        " changed nothing.");
    return night_status::kLocked;
  }
  if (locked != HostError::kNone) {
    Say("Cannot lock the working folder: " + std::string(HostErrorWords(locked)) + "; this " + who +
        " changed nothing.");
    return ErrorCodeOf(locked);
  }
  return std::nullopt;
}

int Night::Steps() {
  try {
    MakeFolders();
    Recover();
    TakeLog();
    PostQueue();
    PruneBackups();
    for (const std::string& line :
         RotateRunLogs(platform_.files, stamp_, {settings_.rotate_kb, settings_.keep_nights})) {
      Say(line);
    }
  } catch (const NightStopped& stopped) {
    Say("Stopped: " + stopped.message + ".");
    return stopped.code;
  }
  return night_status::kDone;
}

void Night::SayTotals() {
  Say("Logs posted to their end: " + std::to_string(logs_posted_) +
      "; chunks posted: " + std::to_string(chunks_posted_) +
      "; records posted: " + std::to_string(records_posted_) + ".");
  Say("Listings replaced: " + std::to_string(replaced_.size()) + ".");
  Say("Added to VESTRA.ERR: " + Counted(conflicts_, "conflict") + ", " +
      Counted(not_found_, "file") + " not found.");
  if (!backups_.folder().empty()) {
    Say("Listings as they were before this night: " + backups_.folder());
  }
  Say("Backups pruned: " + std::to_string(pruned_.backups) + ".");
  if (pruned_.unfinished > 0) {
    Say("Unfinished backups of failed nights removed: " + std::to_string(pruned_.unfinished) + ".");
  }
}

// The report ends with the status the night ends with: a night log that could not be
// kept changes it, and the night log then has no report to be wrong in.
void Night::KeepNightLog(size_t from, int& status, const std::string& who) {
  std::string ended = who + " ended with status " + std::to_string(status) + ".\n";
  try {
    files_.Append(kNightLog, report_.substr(from) + ended);
  } catch (const NightStopped& stopped) {
    Say("The night log was not kept: " + stopped.message + ".");
    if (status == night_status::kDone) status = stopped.code;
    ended = who + " ended with status " + std::to_string(status) + ".\n";
  }
  report_ += ended;
}

void Night::MakeFolders() {
  for (const std::string& folder : {kFolder, kQueue, kProgress, kArchive, kRefused, kBackups}) {
    files_.MakeFolder(folder);
  }
}

// A journal is only ever in place whole; one still being written is dropped, and its
// chunk is posted again from the start. A restore puts back everything a damaged journal
// may have been about: its own journal takes the damaged one's place.
void Night::Recover(bool restoring) {
  const std::string unfinished = kJournal + NightFiles::kBesideSuffix;
  if (files_.Exists(unfinished)) files_.Remove(unfinished);
  if (files_.Exists(kJournal)) {
    JournalRead read = DecodeJournal(files_.Read(kJournal));
    if (read.state != JournalState::kWhole && restoring) {
      Say("The journal " + kJournal + " is damaged; the restore puts back all it was about.");
    } else {
      if (read.state != JournalState::kWhole) RefuseJournal(read.state);
      Say(read.journal.restore
              ? "Finishing the restore that an interrupted run left."
              : "Finishing the install of chunk " + std::to_string(read.journal.done.chunks) +
                    " of " + read.journal.log + " that an interrupted night left.");
      FinishInstall(read.journal);
    }
  }
  for (const std::string& name : files_.List(kProgress)) {
    if (!files_.Exists(JoinPath(kQueue, name))) files_.Remove(JoinPath(kProgress, name));
  }
}

// A journal reaches its place only once it is on the disk whole, so one that is not
// whole was damaged there: which of its listings are in place cannot be told from it.
void Night::RefuseJournal(JournalState state) {
  throw NightStopped{
      code::kDeviceIoError,
      "the journal " + kJournal + " is " +
          (state == JournalState::kTorn ? "cut short" : "damaged (its checksum does not match)") +
          ": the night cannot tell which listings of the install under way are in place; it "
          "is left as it is, and nothing was changed (see vestra-nightly(1), A DAMAGED JOURNAL)"};
}

// Every step can be done again: a staged copy that is gone has been renamed already, and
// the run log and the error file are cut back before they are appended to.
void Night::FinishInstall(const Journal& journal) {
  std::set<std::string> folders;
  for (const Replacement& replacement : journal.replacements) {
    if (files_.Exists(replacement.staged)) files_.Rename(replacement.staged, replacement.listing);
    folders.insert(FolderOf(replacement.listing));
    replaced_.insert(replacement.listing);
  }
  for (const std::string& folder : folders) files_.SyncFolder(folder);
  // A file the run made must keep its name on the disk before the journal goes.
  std::set<std::string> own_folders;
  for (const Addition& addition : journal.additions) {
    ApplyAddition(files_, addition);
    own_folders.insert(FolderOf(addition.file));
  }
  for (const std::string& removal : journal.removals) {
    if (files_.Exists(removal)) files_.Remove(removal);
    own_folders.insert(FolderOf(removal));
  }
  for (const std::string& folder : own_folders) files_.SyncFolder(folder);
  if (journal.restore) {
    PutBackIntoQueue(journal);
  } else {
    files_.ReplaceDurable(JoinPath(kProgress, journal.log), EncodeProgress(journal.done));
  }
  files_.Remove(kJournal);
  files_.SyncFolder(kFolder);
}

/// The logs go back into the queue, posted as far as they were before the night of the
/// backup: the first of them as far as done, the others not at all.
void Night::PutBackIntoQueue(const Journal& journal) {
  for (const std::string& name : journal.requeued) {
    std::string archived = JoinPath(kArchive, name);
    if (files_.Exists(archived)) files_.Rename(archived, JoinPath(kQueue, name));
  }
  files_.SyncFolder(kQueue);
  files_.SyncFolder(kArchive);
  for (const std::string& name : journal.requeued) {
    std::string progress = JoinPath(kProgress, name);
    if (name == journal.log && journal.done != Progress{}) {
      files_.ReplaceDurable(progress, EncodeProgress(journal.done));
    } else if (files_.Exists(progress)) {
      files_.Remove(progress);
    }
  }
  files_.SyncFolder(kProgress);
}

void Night::TakeLog() {
  CheckQueuedProgress();
  const Text& board_path = words_[2];
  ResolvedPath log = Resolve(board_path);
  if (log.error == code::kAccessDenied) {
    throw NightStopped{log.error, "cannot look into the folder of the transaction log " +
                                      board_path + ": access denied"};
  }
  if (log.error != 0) {
    throw NightStopped{log.error, "cannot find the folder of the transaction log " + board_path};
  }
  std::optional<HostStat> stat;
  if (log.exists) stat = files_.StatOf(log.host_path);
  if (!stat) {
    if (!log.exists) RefuseUnreadableFolder(log.parent, board_path);
    ForgetUnfinished();
    Say("No new transaction log at " + board_path + ".");
    return;
  }
  if (stat->is_directory || stat->is_special) {
    throw NightStopped{code::kAccessDenied, "the transaction log " + board_path + " is " +
                                                (stat->is_directory ? "a folder" : "not a file")};
  }
  // A log kept through a link is the file the link names; the link stays for the board.
  HostStat name_stat;
  const bool link =
      files_.host().StatLink(log.host_path, &name_stat) == HostError::kNone && name_stat.is_link;
  const std::string file = link ? files_.RealPath(log.host_path) : log.host_path;
  if (!ReadyToTake(file, board_path)) return;
  std::string name = QueueName(NameOf(log.host_path));
  RefuseOtherFileSystem(file, board_path);
  files_.Rename(file, JoinPath(kQueue, name));
  files_.SyncFolder(kQueue);
  files_.SyncFolder(FolderOf(file));
  ForgetUnfinished();
  Say("Took " + board_path + " into the queue as " + name +
      (link ? " (the file its link names; the link stays in place)." : "."));
}

// Before anything is taken or posted: a place in a log that was changed since is no
// place in it at all.
void Night::CheckQueuedProgress() {
  for (const std::string& name : files_.List(kProgress)) {
    Progress progress = ProgressOf(name);
    if (!progress.summed) continue;
    std::string path = JoinPath(kQueue, name);
    std::optional<HostStat> stat = files_.StatOf(path);
    if (!stat) continue;
    if (stat->size < progress.at) StopChanged(name, progress);
    PieceReader log(files_, path);
    if (log.SumOf(kSumOfNothing, 0, progress.at) != progress.sum) StopChanged(name, progress);
  }
}

void Night::StopChanged(const std::string& name, const Progress& progress) {
  throw NightStopped{night_status::kQueuedLogChanged,
                     JoinPath(kQueue, name) + " no longer begins with the " +
                         std::to_string(progress.at) + " bytes whose " +
                         Counted(progress.records, "record") +
                         " are posted already; nothing was changed. " +
                         ChangedLogRemedy(JoinPath(kProgress, name))};
}

// A folder that may not be listed hides a log whose name is spelt otherwise than the
// board path spells it: that is no proof that there is no log.
void Night::RefuseUnreadableFolder(const std::string& folder, const Text& board_path) {
  if (files_.host().NamesIgnoreCase()) return;
  std::vector<std::string> names;
  HostError error = files_.host().ListDirectory(folder, &names);
  if (error == HostError::kNone || error == HostError::kMissing) return;
  throw NightStopped{ErrorCodeOf(error), "cannot read the folder " + folder +
                                             " of the transaction log " + board_path + ": " +
                                             std::string(HostErrorWords(error))};
}

/// A log whose last record has no line end is looked at again after a while; one that
/// still has none stays in place for one night, and is taken the night after if it is
/// then the same, since the board has stopped in the middle of that record.
bool Night::ReadyToTake(const std::string& log, const Text& board_path) {
  auto look = [&] {
    PieceReader reader(files_, log);
    return LookAtLog(reader, 0);
  };
  LogShape shape = look();
  if (shape.Unfinished()) {
    PauseFor(settings_.look_again);
    shape = look();
  }
  if (!shape.Unfinished()) return true;
  UnfinishedLog seen{log, shape.size, shape.sum};
  std::optional<UnfinishedLog> before;
  if (files_.Exists(kUnfinished)) before = DecodeUnfinished(files_.Read(kUnfinished));
  if (before == seen) {
    Say(board_path +
        ": its last record has had no line end since the night before; the log is taken, "
        "and what follows its last line end is set aside.");
    return true;
  }
  files_.ReplaceDurable(kUnfinished, EncodeUnfinished(seen));
  Say(board_path +
      ": its last record has no line end yet (the board may still be writing it); the log "
      "stays in its place for the next night.");
  return false;
}

void Night::ForgetUnfinished() {
  if (files_.Exists(kUnfinished)) files_.Remove(kUnfinished);
}

/// The log is taken by one rename, which cannot cross from one file system to another.
void Night::RefuseOtherFileSystem(const std::string& log, const Text& board_path) {
  std::optional<HostStat> log_stat = files_.StatOf(log);
  std::optional<HostStat> queue_stat = files_.StatOf(kQueue);
  if (log_stat && queue_stat && log_stat->identity.volume != queue_stat->identity.volume) {
    throw NightStopped{code::kAccessDenied,
                       "the transaction log " + board_path + " is on another file system than " +
                           kFolder + "; run the night from a folder on the log's file system"};
  }
}

/// The night's time, then a number one above that of any name of the same time, then the
/// log's name: never the name of a log queued, archived or refused before.
std::string Night::QueueName(const std::string& log_name) {
  std::vector<std::string> taken;
  for (const std::string& folder : {kQueue, kArchive, kRefused}) {
    for (std::string& name : files_.List(folder)) taken.push_back(std::move(name));
  }
  return NextNumbered(taken, stamp_) + "-" + log_name;
}

void Night::PostQueue() {
  for (const std::string& name : files_.List(kQueue)) {
    if (!PostLog(name)) break;
  }
  if (log_trouble_) throw *log_trouble_;
}

/// False when the log must wait for a later night, and the logs after it with it.
bool Night::PostLog(const std::string& name) {
  const std::string path = JoinPath(kQueue, name);
  Progress progress = ProgressOf(name);
  bool looked_for_twin = false;
  for (;;) {
    const bool held = StillHeldOpen(name, path);
    PieceReader log(files_, path);
    LogShape shape = LookAtLog(log, progress.at);
    if (shape.size < progress.at || (progress.summed && shape.sum_before != progress.sum)) {
      StopChanged(name, progress);
    }
    progress.sum = shape.sum_before;
    progress.summed = true;
    const bool untouched = progress.at == 0 && progress.chunks == 0;
    if (untouched && shape.lf_alone) {
      RefuseLfLog(name, path);
      return true;
    }
    if (!held && shape.Unfinished() && shape.records_end >= progress.at) {
      SetTailAside(name, log, shape);
      continue;
    }
    if (untouched && !looked_for_twin) {
      looked_for_twin = true;
      if (!StartAfterArchivedTwin(name, log, shape.size, progress)) return true;
    }
    // While another program may still write, only ended records are posted.
    const uint64_t post_end = held ? shape.records_end : shape.size;
    while (progress.at < std::min(shape.data_end, post_end)) {
      PostChunk(name, log, ChunkAt(log, progress.at, post_end), progress);
    }
    if (held) {
      LeaveStillOpen(name, progress);
      return false;
    }
    // Grown while it was posted: what was added is posted before it is archived.
    std::optional<HostStat> now = files_.StatOf(path);
    if (!now || now->size == shape.size) break;
  }
  Archive(name, progress);
  return true;
}

/// A log that begins with the whole of an archived log goes on from where that one
/// ends; one that is all of it is refused (false).
bool Night::StartAfterArchivedTwin(const std::string& name, PieceReader& log, uint64_t size,
                                   Progress& progress) {
  std::optional<ArchivedStart> twin = ArchivedTwin(files_, kArchive, log, size);
  if (!twin) return true;
  if (twin->size == size) {
    files_.Rename(log.path(), JoinPath(kRefused, name));
    files_.SyncFolder(kRefused);
    files_.SyncFolder(kQueue);
    Say(name + ": the same bytes as " + twin->path + ", posted before; not posted again (kept in " +
        kRefused + ").");
    return false;
  }
  progress = Progress{twin->size, 0, 0, twin->sum};
  Say(name + ": begins with the whole of " + twin->path + ", posted before; posted from " +
      "where that log ends, byte " + std::to_string(twin->size) + ".");
  return true;
}

void Night::LeaveStillOpen(const std::string& name, const Progress& progress) {
  Say(name + ": another program still has it open; posted up to byte " +
      std::to_string(progress.at) + ", it stays in the queue.");
  Trouble(night_status::kLogStillOpen,
          name +
              " is still open in another program (the board may hold its log open); "
              "what it adds is posted by a later night");
}

/// Waits until no other program has the queued log open, for writer_wait at most: true
/// when one still has. Where the host cannot tell, a size that stands still is taken for
/// a writer that has let go.
bool Night::StillHeldOpen(const std::string& name, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  bool waited = false;
  for (;;) {
    HeldOpen held = files_.HeldOpenElsewhere(path);
    if (held == HeldOpen::kNo) break;
    if (held == HeldOpen::kCannotTell && SizeStandsStill(path)) break;
    if (std::chrono::steady_clock::now() - start >= settings_.writer_wait) return true;
    if (held == HeldOpen::kYes) {
      PauseFor(std::min<std::chrono::milliseconds>(std::chrono::milliseconds(100),
                                                   settings_.writer_wait));
    }
    waited = true;
  }
  if (waited) Say(name + ": another program had it open; the night waited until it let go.");
  return false;
}

bool Night::SizeStandsStill(const std::string& path) {
  auto size = [&] {
    std::optional<HostStat> stat = files_.StatOf(path);
    return stat ? stat->size : 0;
  };
  uint64_t before = size();
  PauseFor(settings_.look_again);
  return size() == before;
}

void Night::RefuseLfLog(const std::string& name, const std::string& path) {
  files_.Rename(path, JoinPath(kRefused, name));
  files_.SyncFolder(kRefused);
  files_.SyncFolder(kQueue);
  Say(name +
      ": its lines end with a LF alone, not with CR LF as the board writes them (a "
      "transfer in text mode leaves a file so); nothing of it is posted, it is kept in " +
      kRefused + ". Convert its line ends to CR LF and put it back in " + kQueue + ".");
  Trouble(night_status::kLfLineEnds,
          name + " has LF line ends; it was refused whole to " + kRefused);
}

/// Nothing can end the record any more: the records before it are posted and the rest
/// is kept beside the refused logs, copied there before the log is cut.
void Night::SetTailAside(const std::string& name, PieceReader& log, const LogShape& shape) {
  const std::string aside = JoinPath(kRefused, name + ".unfinished-record");
  files_.CopyDurable(log.handle(), log.path(), shape.records_end, shape.size - shape.records_end,
                     aside);
  files_.SyncFolder(kRefused);
  files_.CutDurable(log.path(), shape.records_end);
  Say(name + ": its last record was never ended; the records before it are posted, and its " +
      std::to_string(shape.size - shape.records_end) +
      " bytes after the last line end are set "
      "aside as " +
      aside + ".");
  Trouble(night_status::kUnfinishedRecord,
          "the last record of " + name + " was never ended; it is set aside as " + aside);
}

void Night::Trouble(int code, const std::string& message) {
  if (!log_trouble_) log_trouble_ = NightStopped{code, message};
}

Progress Night::ProgressOf(const std::string& name) {
  std::string path = JoinPath(kProgress, name);
  if (!files_.Exists(path)) return Progress{};
  std::optional<Progress> progress = DecodeProgress(files_.Read(path));
  if (!progress) {
    throw NightStopped{code::kDeviceIoError, "cannot read how far " + name + " is posted (" + path +
                                                 "); it is left as it is"};
  }
  return *progress;
}

void Night::PostChunk(const std::string& name, PieceReader& log, const Chunk& chunk,
                      Progress& progress) {
  int number = progress.chunks + 1;
  files_.CopyDurable(log.handle(), log.path(), chunk.begin, chunk.end - chunk.begin, kChunk);
  std::vector<Text> listings = ReadListings();
  RemoveStaleCopies(listings);
  std::vector<Addition> additions =
      RunVestraOnChunk("chunk " + std::to_string(number) + " of " + name);
  ErrorRecords added = CountErrorRecords(additions);
  conflicts_ += added.conflicts;
  not_found_ += added.not_found;
  if (listings.empty()) listings = ReadListings();
  if (listings.empty()) {
    throw NightStopped{code::kDeviceIoError, "cannot read the config file " + words_[1]};
  }
  Progress done{chunk.end, number, progress.records + chunk.records,
                log.SumOf(progress.sum, chunk.begin, chunk.end)};
  Install(name, listings, done, additions);
  Say(name + ": chunk " + std::to_string(number) + " posted, records " +
      std::to_string(progress.records + 1) + " to " + std::to_string(done.records) + ".");
  ++chunks_posted_;
  records_posted_ += chunk.records;
  progress = done;
}

/// One in-process run of VESTRA on the chunk, which holds no lock of its own: the night
/// holds the folder's. A run that failed, or went past a failure, stops the night with
/// VESTRA's screen shown. What the run adds to the run log and the error file waits in
/// the night's folder for the install.
std::vector<Addition> Night::RunVestraOnChunk(const std::string& which) {
  StagedOwnFiles staged(platform_.files, {{OwnFilePath(kRunLogName), kChunkRunLog},
                                          {OwnFilePath(kErrorFileName), kChunkErrors}});
  if (HostError error = staged.Begin(); error != HostError::kNone) {
    NightFiles::Stop(error, "stage what VESTRA adds to its run log and error file in", kFolder);
  }
  WatchedHostFiles watched(staged);
  KeptScreen screen;
  int status =
      RunVestra(ChunkArguments(), Platform{watched, platform_.clock, screen, platform_.drives},
                RunOptions{.take_lock = false});
  if (status != 0) {
    report_ += screen.picture();
    throw NightStopped{status, "VESTRA ended " + which + " with error code " +
                                   std::to_string(status) +
                                   "; nothing of this chunk was put in place, and the log stays "
                                   "queued at this chunk"};
  }
  if (watched.failure() != HostError::kNone) {
    report_ += screen.picture();
    throw NightStopped{ErrorCodeOf(watched.failure()),
                       "VESTRA went on past a failure on " + watched.failed_path() + " (" +
                           std::string(HostErrorWords(watched.failure())) + ") in " + which +
                           "; nothing of this chunk was put in place"};
  }
  return staged.Additions();
}

/// The host path by which a run finds one of its own files in the working folder.
std::string Night::OwnFilePath(std::string_view name) {
  ResolvedPath path = Resolve(name);
  if (path.error != 0) {
    throw NightStopped{path.error, "cannot find " + std::string(name) + " in the working folder"};
  }
  return path.host_path;
}

/// VESTRA's own words, the log's word replaced by the chunk.
std::vector<std::string> Night::ChunkArguments() const {
  std::vector<std::string> args{words_[1], kChunkBoardPath};
  for (int word = 3; word <= kMaxWords; ++word) {
    if (!words_[static_cast<size_t>(word)].empty())
      args.push_back(words_[static_cast<size_t>(word)]);
  }
  return args;
}

/// The listings a run posts: slot 1, then on as long as the listing loop goes. Empty when
/// the config cannot be read, the code of the failure then in *error; VESTRA's run says
/// why.
std::vector<Text> Night::ReadListings(int* error) {
  KeptScreen screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  state->config_path = words_[1];
  try {
    ReadDirList(*state);
  } catch (const RunEnded& ended) {
    if (error != nullptr) *error = ended.code;
    return {};
  } catch (const Failure& failure) {
    if (error != nullptr) *error = failure.code;
    return {};
  }
  std::vector<Text> listings{state->dir_list[1]};
  for (int slot = 2; NamesListing(*state, slot); ++slot) {
    listings.push_back(state->dir_list[static_cast<size_t>(slot)]);
  }
  return listings;
}

// A copy left by an earlier run must never be taken for one this run made.
void Night::RemoveStaleCopies(const std::vector<Text>& listings) {
  for (const Text& listing : listings) {
    ResolvedPath copy = Resolve(OutputListingOf(listing).path);
    if (copy.error != 0 || !copy.exists) continue;
    std::optional<HostStat> stat = files_.StatOf(copy.host_path);
    if (stat && !stat->is_directory) files_.Remove(copy.host_path);
  }
}

void Night::Install(const std::string& name, const std::vector<Text>& listings,
                    const Progress& done, const std::vector<Addition>& additions) {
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
    Stage(copy.host_path, target.host_path, staged);
    backups_.BackUp(target.host_path, listing);
    journal.replacements.push_back(Replacement{staged, target.host_path});
    folders.insert(FolderOf(target.host_path));
  }
  if (!start_) start_ = StartOfNight(name);
  backups_.Complete(*start_);
  for (const Addition& addition : additions) SyncFileAt(files_, addition.staged);
  folders.insert(kFolder);
  for (const std::string& folder : folders) files_.SyncFolder(folder);
  files_.ReplaceDurable(kJournal, EncodeJournal(journal));
  FinishInstall(journal);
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
void Night::Stage(const std::string& copy, const std::string& listing, const std::string& staged) {
  // What an interrupted night staged may carry a read-only mode taken from the listing.
  if (files_.Exists(staged)) files_.Remove(staged);
  // Never readable by more users than the listing, not even before its mode is set.
  WriteDurableLike(files_, staged, files_.Read(copy), listing, true);
}

void Night::Archive(const std::string& name, const Progress& progress) {
  files_.Rename(JoinPath(kQueue, name), JoinPath(kArchive, name));
  files_.SyncFolder(kArchive);
  files_.SyncFolder(kQueue);
  if (files_.Exists(JoinPath(kProgress, name))) files_.Remove(JoinPath(kProgress, name));
  ++logs_posted_;
  Say(name + ": posted to its end, " + Counted(progress.records, "record") + " in " +
      Counted(progress.chunks, "chunk") + "; archived in " + kArchive + ".");
}

void Night::PruneBackups() { pruned_ = backups_.Prune(settings_.keep_nights); }

int Night::Restore(const std::string& which) {
  size_t report_start = report_.size();
  Say("vestra-nightly --restore: " + ShownTime(now_));
  int lock = -1;
  if (std::optional<int> refused = LockWorkingFolder(lock, "restore")) return *refused;
  ListingLocks listing_locks(platform_.files);
  int status = RestoreSteps(which, listing_locks);
  // Locked out, the restore has written nothing, not even the night log.
  if (status != night_status::kLocked) KeepNightLog(report_start, status, "Restore");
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
    if (std::optional<int> refused = TakeListingLocks(locks, listings, "restore")) return *refused;
    MakeFolders();
    Recover(true);
    PutBack(folder, index);
  } catch (const NightStopped& stopped) {
    Say("Stopped: " + stopped.message + ".");
    return stopped.code;
  }
  return night_status::kDone;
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
void Night::PutBack(const std::string& folder, const BackupIndex& index) {
  Journal journal;
  journal.log = index.start.log;
  journal.done = index.start.progress;
  journal.restore = true;
  std::set<std::string> folders{kFolder};
  for (const BackedUp& listing : index.listings) {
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
  for (const std::string& synced : folders) files_.SyncFolder(synced);
  files_.ReplaceDurable(kJournal, EncodeJournal(journal));
  FinishInstall(journal);

  Say("Put back the board as it was before the night of the backup " + folder + ":");
  for (const BackedUp& listing : index.listings) {
    Say("  the listing " + listing.board_path + " (from " + listing.file + ")");
  }
  for (const std::string& line : put_back) Say(line);
  std::string queued;
  for (const std::string& log : journal.requeued) queued += (queued.empty() ? "" : ", ") + log;
  Say("Back in the queue, to be posted again by the next night: " +
      (queued.empty() ? std::string("no log") : queued) + ".");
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
  files_.WriteDurable(staging, tail);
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
  files_.WriteDurable(staging, bytes + tail);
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

// Counted in what the run added, which waits apart from the file: the cost of a chunk
// does not grow with VESTRA.ERR.
ErrorRecords Night::CountErrorRecords(const std::vector<Addition>& additions) {
  for (const Addition& addition : additions) {
    if (addition.staged != kChunkErrors) continue;
    std::vector<int> counts = CountLinesStarting(
        files_, addition.staged, {"Dupe error on ", "Not found Error occurred on "});
    return ErrorRecords{counts[0], counts[1]};
  }
  return {};
}

}  // namespace

NightSettings EnvironmentSettings() {
  NightSettings settings;
  settings.rotate_kb = RotateKbSetting();
  const char* keep = std::getenv("VESTRA_NIGHTLY_KEEP");
  if (keep != nullptr) {
    char* end = nullptr;
    long nights = std::strtol(keep, &end, 10);
    if (end != keep && *end == '\0' && nights >= 1 && nights <= 100000) {
      settings.keep_nights = static_cast<int>(nights);
    }
  }
  return settings;
}

int RunNight(const std::vector<std::string>& args, Platform platform, const NightSettings& settings,
             std::string& report) {
  std::array<Text, kMaxWords + 1> words;
  if (!args.empty() && args[0] == "--restore" && args.size() <= 2) {
    Night restore(words, std::move(platform), settings, report);
    return restore.Restore(args.size() == 2 ? args[1] : "");
  }
  if (SplitWords(CommandTailOf(args), kMaxWords, words) < 2 || args[0] == "--restore") {
    report +=
        "usage: vestra-nightly CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n"
        "       vestra-nightly --restore [BACKUP]\n";
    return night_status::kUsage;
  }
  Night night(std::move(words), std::move(platform), settings, report);
  return night.Run();
}

}  // namespace vestra
