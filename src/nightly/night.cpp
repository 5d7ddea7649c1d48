#include "nightly/night.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "driver/command_line.h"
#include "driver/main_sequence.h"
#include "input/dir_list.h"
#include "nightly/backups.h"
#include "nightly/chunks.h"
#include "nightly/journal.h"
#include "nightly/log_look.h"
#include "nightly/night_files.h"
#include "nightly/night_names.h"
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

/// How many lines of text begin with prefix.
int CountLinesStarting(std::string_view text, std::string_view prefix) {
  int count = 0;
  for (size_t at = 0; at < text.size();) {
    if (StartsWith(text.substr(at), prefix)) ++count;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return count;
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
  int Steps();
  void SayTotals();
  void KeepNightLog(size_t from, int& status);

  void MakeFolders();
  void Recover();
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
  struct ArchivedStart {
    std::string path;
    uint64_t size = 0;
    uint64_t sum = kSumOfNothing;
  };
  std::optional<ArchivedStart> ArchivedTwin(PieceReader& log, uint64_t size);
  bool BeginsWith(PieceReader& log, PieceReader& archived, uint64_t size, uint64_t& sum);
  void PostChunk(const std::string& name, PieceReader& log, const Chunk& chunk, Progress& progress);
  void RunVestraOnChunk(const std::string& which);
  std::vector<std::string> ChunkArguments() const;
  std::vector<Text> ReadListings();
  void RemoveStaleCopies(const std::vector<Text>& listings);
  void Install(const std::string& name, const std::vector<Text>& listings, const Progress& done);
  void RefuseNightFolder(const Text& listing, const std::string& folder);
  void Stage(const std::string& copy, const std::string& listing, const std::string& staged);
  void Archive(const std::string& name, const Progress& progress);
  void PruneBackups();
  ErrorRecords CountErrorRecords();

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
  int pruned_ = 0;
  /// The first log that could not be posted as it stood, which ends the night non-zero
  /// once the queue has been gone through.
  std::optional<NightStopped> log_trouble_;
};

int Night::Run() {
  size_t report_start = report_.size();
  Say("vestra-nightly: night of " + ShownTime(now_));
  int lock = -1;
  HostError locked = platform_.files.LockFolder(std::string(kWorkingFolder), &lock);
  if (locked == HostError::kLocked) {
    Say("Another night or a VESTRA run is working in this folder; this night changed nothing.");
    return night_status::kLocked;
  }
  if (locked != HostError::kNone) {
    Say("Cannot lock the working folder: " + std::string(HostErrorWords(locked)) +
        "; this night changed nothing.");
    return ErrorCodeOf(locked);
  }
  int status = Steps();
  SayTotals();
  Say("Night ended with status " + std::to_string(status) + ".");
  KeepNightLog(report_start, status);
  platform_.files.Close(lock);
  return status;
}

int Night::Steps() {
  try {
    MakeFolders();
    Recover();
    TakeLog();
    PostQueue();
    PruneBackups();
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
  Say("Backups pruned: " + std::to_string(pruned_) + ".");
}

void Night::KeepNightLog(size_t from, int& status) {
  try {
    files_.Append(kNightLog, std::string_view(report_).substr(from));
  } catch (const NightStopped& stopped) {
    Say("The night log was not kept: " + stopped.message + ".");
    if (status == night_status::kDone) status = stopped.code;
  }
}

void Night::MakeFolders() {
  for (const std::string& folder : {kFolder, kQueue, kProgress, kArchive, kRefused, kBackups}) {
    files_.MakeFolder(folder);
  }
}

// A journal is only ever in place whole; one still being written is dropped, and its
// chunk is posted again from the start.
void Night::Recover() {
  const std::string unfinished = kJournal + NightFiles::kBesideSuffix;
  if (files_.Exists(unfinished)) files_.Remove(unfinished);
  if (files_.Exists(kJournal)) {
    std::optional<Journal> journal = DecodeJournal(files_.Read(kJournal));
    if (!journal) {
      throw NightStopped{code::kDeviceIoError,
                         "the journal " + kJournal + " cannot be read; it is left as it is"};
    }
    Say("Finishing the install of chunk " + std::to_string(journal->done.chunks) + " of " +
        journal->log + " that an interrupted night left.");
    FinishInstall(*journal);
  }
  for (const std::string& name : files_.List(kProgress)) {
    if (!files_.Exists(JoinPath(kQueue, name))) files_.Remove(JoinPath(kProgress, name));
  }
}

// Every step can be done again: a staged copy that is gone has been renamed already.
void Night::FinishInstall(const Journal& journal) {
  std::set<std::string> folders;
  for (const Replacement& replacement : journal.replacements) {
    if (files_.Exists(replacement.staged)) files_.Rename(replacement.staged, replacement.listing);
    folders.insert(FolderOf(replacement.listing));
    replaced_.insert(replacement.listing);
  }
  for (const std::string& folder : folders) files_.SyncFolder(folder);
  files_.ReplaceDurable(JoinPath(kProgress, journal.log), EncodeProgress(journal.done));
  files_.Remove(kJournal);
  files_.SyncFolder(kFolder);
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
  if (stat->is_directory) {
    throw NightStopped{code::kAccessDenied, "the transaction log " + board_path + " is a folder"};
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
  throw NightStopped{
      night_status::kQueuedLogChanged,
      JoinPath(kQueue, name) + " no longer begins with the " + std::to_string(progress.at) +
          " bytes whose " + Counted(progress.records, "record") +
          " are posted already; nothing was changed. Put those bytes back as they were "
          "(mend only what follows them), or remove " +
          JoinPath(kProgress, name) +
          " to post the whole log again (its records posted already are then counted again)"};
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
  std::optional<ArchivedStart> twin = ArchivedTwin(log, size);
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

/// The longest archived log that the log begins with, with the sum of its bytes.
std::optional<Night::ArchivedStart> Night::ArchivedTwin(PieceReader& log, uint64_t size) {
  std::optional<ArchivedStart> best;
  for (const std::string& name : files_.List(kArchive)) {
    std::string path = JoinPath(kArchive, name);
    std::optional<HostStat> stat = files_.StatOf(path);
    if (!stat || stat->is_directory || stat->size == 0 || stat->size > size) continue;
    if (best && stat->size <= best->size) continue;
    PieceReader archived(files_, path);
    uint64_t sum = kSumOfNothing;
    if (BeginsWith(log, archived, stat->size, sum)) best = ArchivedStart{path, stat->size, sum};
  }
  return best;
}

/// Whether the first size bytes of log are those of archived, summed into sum.
bool Night::BeginsWith(PieceReader& log, PieceReader& archived, uint64_t size, uint64_t& sum) {
  std::vector<char> ours(PieceReader::kPiece);
  std::vector<char> theirs(PieceReader::kPiece);
  for (uint64_t at = 0; at < size;) {
    auto want = static_cast<size_t>(std::min<uint64_t>(PieceReader::kPiece, size - at));
    size_t got = archived.ReadAt(at, theirs.data(), want);
    if (got == 0 || log.ReadAt(at, ours.data(), got) != got) return false;
    if (std::memcmp(ours.data(), theirs.data(), got) != 0) return false;
    sum = SumOf(sum, std::string_view(theirs.data(), got));
    at += got;
  }
  return true;
}

void Night::PostChunk(const std::string& name, PieceReader& log, const Chunk& chunk,
                      Progress& progress) {
  int number = progress.chunks + 1;
  files_.CopyDurable(log.handle(), log.path(), chunk.begin, chunk.end - chunk.begin, kChunk);
  std::vector<Text> listings = ReadListings();
  RemoveStaleCopies(listings);
  ErrorRecords before = CountErrorRecords();
  RunVestraOnChunk("chunk " + std::to_string(number) + " of " + name);
  ErrorRecords after = CountErrorRecords();
  conflicts_ += after.conflicts - before.conflicts;
  not_found_ += after.not_found - before.not_found;
  if (listings.empty()) listings = ReadListings();
  if (listings.empty()) {
    throw NightStopped{code::kDeviceIoError, "cannot read the config file " + words_[1]};
  }
  Progress done{chunk.end, number, progress.records + chunk.records,
                log.SumOf(progress.sum, chunk.begin, chunk.end)};
  Install(name, listings, done);
  Say(name + ": chunk " + std::to_string(number) + " posted, records " +
      std::to_string(progress.records + 1) + " to " + std::to_string(done.records) + ".");
  ++chunks_posted_;
  records_posted_ += chunk.records;
  progress = done;
}

/// One in-process run of VESTRA on the chunk, which holds no lock of its own: the night
/// holds the folder's. A run that failed, or went past a failure, stops the night with
/// VESTRA's screen shown.
void Night::RunVestraOnChunk(const std::string& which) {
  WatchedHostFiles watched(platform_.files);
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
/// the config cannot be read; VESTRA's run then says why.
std::vector<Text> Night::ReadListings() {
  KeptScreen screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  state->config_path = words_[1];
  try {
    ReadDirList(*state);
  } catch (const RunEnded&) {
    return {};
  } catch (const Failure&) {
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
                    const Progress& done) {
  Journal journal{name, done, {}};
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
    backups_.BackUp(target.host_path);
    journal.replacements.push_back(Replacement{staged, target.host_path});
    folders.insert(FolderOf(target.host_path));
  }
  if (!backups_.folder().empty()) folders.insert(backups_.folder());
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
  files_.WriteDurable(staged, files_.Read(copy));
  files_.CopyOwnership(listing, staged);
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

// Counted over the whole file, before the run and after it: appending may first cut
// the file at an end mark, so the run's records need not start where the file ended.
ErrorRecords Night::CountErrorRecords() {
  ResolvedPath path = Resolve(kErrorFileName);
  if (path.error != 0 || !path.exists) return {};
  std::string bytes = files_.Read(path.host_path);
  return ErrorRecords{CountLinesStarting(bytes, "Dupe error on "),
                      CountLinesStarting(bytes, "Not found Error occurred on ")};
}

}  // namespace

NightSettings EnvironmentSettings() {
  NightSettings settings;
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
  if (SplitWords(CommandTailOf(args), kMaxWords, words) < 2) {
    report += "usage: vestra-nightly CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n";
    return night_status::kUsage;
  }
  Night night(std::move(words), std::move(platform), settings, report);
  return night.Run();
}

}  // namespace vestra
