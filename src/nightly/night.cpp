#include "nightly/night.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include "driver/command_line.h"
#include "driver/main_sequence.h"
#include "input/dir_list.h"
#include "nightly/backups.h"
#include "nightly/chunks.h"
#include "nightly/journal.h"
#include "nightly/night_files.h"
#include "nightly/night_names.h"
#include "nightly/rotation.h"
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
  void RefuseOtherFileSystem(const std::string& log, const Text& board_path);
  std::string QueueName(const std::string& log_name);
  void PostQueue();
  bool PostLog(const std::string& name);
  Progress ProgressOf(const std::string& name);
  std::optional<std::string> ArchivedTwin(const std::string& log);
  void PostChunk(const std::string& name, const std::string& log, const Chunk& chunk,
                 Progress& progress);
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
  const Text& board_path = words_[2];
  ResolvedPath log = Resolve(board_path);
  if (log.error != 0) {
    throw NightStopped{log.error, "cannot find the folder of the transaction log " + board_path};
  }
  if (!log.exists) {
    Say("No new transaction log at " + board_path + ".");
    return;
  }
  if (files_.StatOf(log.host_path)->is_directory) {
    throw NightStopped{code::kAccessDenied, "the transaction log " + board_path + " is a folder"};
  }
  std::string name = QueueName(NameOf(log.host_path));
  RefuseOtherFileSystem(log.host_path, board_path);
  files_.Rename(log.host_path, JoinPath(kQueue, name));
  files_.SyncFolder(kQueue);
  files_.SyncFolder(log.parent);
  Say("Took " + board_path + " into the queue as " + name + ".");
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
}

/// False when the log must wait for a later night, and the logs after it with it.
bool Night::PostLog(const std::string& name) {
  std::string path = JoinPath(kQueue, name);
  std::string log = files_.Read(path);
  Progress progress = ProgressOf(name);
  size_t data_end = DataEnd(log);
  if (progress.at == 0) {
    if (data_end > 0 && log[data_end - 1] != '\n') {
      Say(name +
          ": its last record has no line end yet (the board may still be writing it);"
          " it stays in the queue for a later night.");
      return false;
    }
    if (std::optional<std::string> twin = ArchivedTwin(log)) {
      files_.Rename(path, JoinPath(kRefused, name));
      files_.SyncFolder(kRefused);
      files_.SyncFolder(kQueue);
      Say(name + ": the same bytes as " + *twin + ", posted before; not posted again (kept in " +
          kRefused + ").");
      return true;
    }
  }
  while (progress.at < data_end) PostChunk(name, log, ChunkAt(log, progress.at), progress);
  Archive(name, progress);
  return true;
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

std::optional<std::string> Night::ArchivedTwin(const std::string& log) {
  for (const std::string& name : files_.List(kArchive)) {
    std::string path = JoinPath(kArchive, name);
    std::optional<HostStat> stat = files_.StatOf(path);
    if (stat && !stat->is_directory && stat->size == log.size() && files_.Read(path) == log) {
      return path;
    }
  }
  return std::nullopt;
}

void Night::PostChunk(const std::string& name, const std::string& log, const Chunk& chunk,
                      Progress& progress) {
  int number = progress.chunks + 1;
  files_.WriteDurable(kChunk, std::string_view(log).substr(chunk.begin, chunk.end - chunk.begin));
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
  Progress done{chunk.end, number, progress.records + chunk.records};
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
  if (SplitWords(CommandTailOf(args), kMaxWords, words) < 2) {
    report += "usage: vestra-nightly CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n";
    return night_status::kUsage;
  }
  Night night(std::move(words), std::move(platform), settings, report);
  return night.Run();
}

}  // namespace vestra
