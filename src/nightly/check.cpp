#include "nightly/check.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "driver/command_line.h"
#include "input/dir_list.h"
#include "input/transactions.h"
#include "nightly/check_listings.h"
#include "nightly/check_log.h"
#include "nightly/chunks.h"
#include "nightly/commit.h"
#include "nightly/journal.h"
#include "nightly/log_identity.h"
#include "nightly/log_look.h"
#include "nightly/near_name.h"
#include "nightly/night.h"
#include "nightly/night_files.h"
#include "nightly/night_names.h"
#include "nightly/options.h"
#include "posting/pass_survey.h"
#include "posting/passes.h"
#include "posting/posting_driver.h"
#include "run/own_files.h"

namespace vestra {

namespace {

using namespace night_path;

/// "1 chunk", "2 chunks".
std::string Counted(long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

class NoScreen : public Display {
 public:
  void Final(const ScreenCells&) override {}
};

/// A log a night would post, in the order it would post them.
struct LogToPost {
  std::string name;
  LogLook look;
  /// False for a log a night refuses or leaves where it is.
  bool posted = true;
  /// A night stops at it, and posts none of it nor the logs after it.
  bool stops = false;
};

/// Where a log a night would post stands now.
struct LogPlace {
  /// The name the report gives it, and the file a night reads.
  std::string name;
  std::string path;
  /// Its progress: where its next chunk begins.
  Progress progress;
  /// Queued by an earlier night, not yet taken from the board.
  bool queued = false;
};

class Check {
 public:
  Check(std::array<Text, kMaxWords + 1> words, Platform platform, const CheckRights& rights,
        std::string& report, bool for_night = false)
      : words_(std::move(words)),
        platform_(std::move(platform)),
        rights_(rights),
        report_(report),
        files_(platform_.files),
        for_night_(for_night) {}

  int Run();
  /// The look a night takes, holding its locks, before it changes anything: no lock is
  /// tried and no log or listing read whole. The first problem that stops a night.
  std::optional<PlanProblem> LookForTheNight();

 private:
  ResolvedPath Resolve(std::string_view board_path) {
    BoardPaths paths(platform_.files, platform_.drives,
                     std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
    return paths.Resolve(board_path);
  }
  void Say(const std::string& line) { report_ += line + "\n"; }
  /// A problem ends a night with status; one the night settles itself (a log it
  /// refuses whole, say) is said as a problem but does not hold the night back.
  void Problem(int status, const std::string& line, bool night_settles = false) {
    ++problems_;
    Say("problem: " + line + ".");
    if (!night_settles && !stop_) stop_ = PlanProblem{status, "problem: " + line + "."};
  }
  void Warning(const std::string& line) {
    ++warnings_;
    Say("warning: " + line + ".");
  }
  void NotFound(const std::string& what, const ResolvedPath& path) {
    const int code = path.error != 0 ? path.error : code::kFileNotFound;
    Problem(code, what + " is not found (" +
                      (path.error != 0 ? "error code " + std::to_string(path.error)
                                       : "no file " + path.host_path) +
                      "): a night ends with " + std::to_string(code));
  }
  /// The switch as VESTRA's command line takes it: word 3, or word 4 when only it is /U.
  bool UploadsOnly() const {
    return IsUploadsSwitch(words_[4] == "/U" && words_[3] != "/U" ? words_[4] : words_[3]);
  }

  std::optional<NightStopped> LookAtEverything();
  std::optional<int> LookAtLock();
  void LookAtWorkingFolder();
  void LookAtDrives(const std::vector<Text>& paths);
  std::vector<Text> LookAtConfig();
  std::vector<Text> ConfigWalk(const Text& config);
  void LookAtQueue();
  void LookAtTransactionLog(const std::vector<Text>& listings);
  void LookAtLogBytes(const LogPlace& place, const std::string* bytes);
  bool LookAtUnfinished(const LogPlace& place, const LogShape& shape);
  void LookAtWriter(const Text& board_path, const std::string& file);
  std::string TakenFile(const Text& board_path, const std::string& host_path);
  void LookAtListings(const std::vector<Text>& listings);
  bool LookAtListing(const Text& listing, std::set<std::pair<uint64_t, uint64_t>>& seen);
  void LookAtFolderRights(const std::string& folder, const std::string& what);
  void SurveyPasses(const Text& listing, const std::string& host_path, std::string bytes);
  std::optional<std::string> ReadOrSay(const std::string& path, const std::string& what);
  bool OpensOrSay(const std::string& path, const std::string& what);
  void LookAtFolderLock(const std::string& folder, const Text& listing);
  void SayWhatANightWouldDo();

  std::array<Text, kMaxWords + 1> words_;
  Platform platform_;
  const CheckRights& rights_;
  std::string& report_;
  NightFiles files_;
  /// The look of a night, which holds the locks and reads the logs and listings itself.
  bool for_night_ = false;
  std::optional<PlanProblem> stop_;
  int problems_ = 0;
  int warnings_ = 0;
  std::set<char> drives_said_;
  std::set<std::string> folders_locked_;
  std::set<std::string> folders_looked_at_;

  std::vector<LogToPost> to_post_;
  std::optional<std::string> taken_;
  /// Why a night would leave the log in its place, or stop before it takes or posts.
  std::string left_;
  std::string stopped_;
  int stopped_status_ = night_status::kQueuedLogChanged;
  std::vector<Text> replaced_;
};

/// Every look in the order a night meets what it looks at; the board's code when a file
/// cannot be looked at, with why.
std::optional<NightStopped> Check::LookAtEverything() {
  try {
    LookAtWorkingFolder();
    std::vector<Text> listings = LookAtConfig();
    LookAtQueue();
    LookAtTransactionLog(listings);
    LookAtListings(listings);
  } catch (const NightStopped& stopped) {
    return stopped;
  }
  return std::nullopt;
}

std::optional<PlanProblem> Check::LookForTheNight() {
  if (std::optional<NightStopped> stopped = LookAtEverything(); stopped && !stop_) {
    stop_ = PlanProblem{stopped->code, "Cannot look further: " + stopped->message + "."};
  }
  return stop_;
}

int Check::Run() {
  Say("vestra-nightly --check: what a night in this folder would find now");
  if (std::optional<int> cannot = LookAtLock()) return *cannot;
  if (std::optional<NightStopped> stopped = LookAtEverything()) {
    Say("Cannot look further: " + stopped->message + ".");
    return stopped->code;
  }
  SayWhatANightWouldDo();
  const int status = problems_ > 0 ? check_status::kFound : check_status::kClean;
  Say("Check ended with status " + std::to_string(status) + ": " + std::to_string(problems_) +
      (problems_ == 1 ? " problem, " : " problems, ") + std::to_string(warnings_) +
      (warnings_ == 1 ? " warning." : " warnings."));
  return status;
}

/// The lock is taken and let go at once: a night started now would find it so.
std::optional<int> Check::LookAtLock() {
  int lock = -1;
  HostError error = platform_.files.LockFolder(std::string(kWorkingFolder), &lock);
  if (error == HostError::kNone) {
    platform_.files.Close(lock);
    return std::nullopt;
  }
  if (error == HostError::kLocked) {
    Problem(night_status::kLocked,
            "another night or a VESTRA run holds the working folder now: a night started now "
            "would change nothing and end with " +
                std::to_string(night_status::kLocked) + "; look again once it is done");
    return std::nullopt;
  }
  Say("Cannot look: the working folder cannot be locked: " + std::string(HostErrorWords(error)) +
      ".");
  return ErrorCodeOf(error);
}

void Check::LookAtWorkingFolder() {
  HostRights rights = rights_.of(std::string(kWorkingFolder));
  if (!rights.known) return;
  if (!rights.owned_by_user) {
    // A night run so still does its work; what it makes is that user's.
    Problem(night_status::kWrongUser,
            "the working folder belongs to another user than the one running: run the night "
            "as the folder's owner (VESTRA_USER in nightly.conf), so that what it makes "
            "stays the board's",
            true);
  }
  if (!rights.may_write) {
    Problem(code::kAccessDenied,
            "the working folder refuses new files: VESTRA.LOG, VESTRA.ERR and " + kFolder +
                " are kept there; let the night's user write it");
  }
  // A run by hand as another user (root, say) leaves its files so: the night's runs and
  // commits write every one of them.
  std::vector<std::string> own;
  for (std::string_view name : {kWorkFileName, kRunLogName, kErrorFileName}) {
    ResolvedPath path = Resolve(name);
    if (path.error == 0 && path.exists) own.push_back(path.host_path);
  }
  for (const std::string& folder : {kFolder, kQueue, kProgress, kArchive, kRefused, kBackups}) {
    own.push_back(folder);
  }
  own.push_back(kJournal);
  own.push_back(kNightLog);
  for (const std::string& path : own) {
    HostRights file = rights_.of(path);
    if (file.known && !file.may_write) {
      Problem(code::kAccessDenied,
              path +
                  " may not be written by the user running (a run as another user may have "
                  "left it so): a night ends with " +
                  std::to_string(code::kAccessDenied) + "; give it to the night's user");
    }
  }
}

void Check::LookAtDrives(const std::vector<Text>& paths) {
  std::set<char> drives;
  for (const Text& path : paths) {
    if (path.size() >= 2 && path[1] == ':') {
      char letter = path[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      if (letter >= 'A' && letter <= 'Z') drives.insert(letter);
    }
  }
  for (char drive : drives) {
    if (!drives_said_.insert(drive).second) continue;
    const std::string name = std::string("VESTRA_DRIVE_") + drive;
    std::optional<std::string> folder = platform_.drives(drive);
    if (folder) {
      Say("Drive " + std::string(1, drive) + ": is " + *folder + " (" + name + ").");
    } else {
      Say("Drive " + std::string(1, drive) + ": is " + platform_.files.DriveRoot(drive) + " (" +
          name + " is not set).");
    }
  }
}

std::vector<Text> Check::LookAtConfig() {
  const Text& config = words_[1];
  LookAtDrives({config, words_[2]});
  ResolvedPath path = Resolve(config);
  if (path.error != 0 || !path.exists) {
    NotFound("the config file " + config, path);
    return {};
  }
  HostRights rights = rights_.of(path.host_path);
  std::optional<HostStat> stat = files_.StatOf(path.host_path);
  if ((stat && stat->is_directory) || (rights.known && !rights.plain_file)) {
    Problem(code::kAccessDenied, "the config file " + config + " (" + path.host_path +
                                     ") is not a file: a night ends with " +
                                     std::to_string(code::kAccessDenied) +
                                     "; name the file itself");
    return {};
  }
  Say("Config file " + config + ": " + path.host_path + ".");
  return ConfigWalk(config);
}

/// The listings a run posts: slot 1, then on as long as the listing loop goes.
std::vector<Text> Check::ConfigWalk(const Text& config) {
  NoScreen screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  state->config_path = config;
  try {
    ReadDirList(*state);
  } catch (const RunEnded& ended) {
    Problem(ended.code,
            "the config file " + config + " cannot be read: a night ends with " +
                std::to_string(ended.code) +
                (ended.code == code::kSubscriptOutOfRange ? " (it has more than 100 lines)" : ""));
    return {};
  }
  std::vector<Text> listings{state->dir_list[1]};
  int slot = 2;
  for (; NamesListing(*state, slot); ++slot) listings.push_back(state->dir_list[slot]);
  // The walk stops at an empty line or one led by a blank; what stands from there on is
  // never posted.
  std::string unreached;
  for (int later = slot; later <= kDirListSlots; ++later) {
    const Text& line = state->dir_list[static_cast<size_t>(later)];
    if (line.find_first_not_of(' ') == Text::npos) continue;
    unreached += (unreached.empty() ? "" : ", ") + line;
  }
  if (!unreached.empty()) {
    Problem(night_status::kConfigCutShort,
            config + " line " + std::to_string(slot) + ": the list of listings ends at this " +
                (state->dir_list[static_cast<size_t>(slot)].empty() ? "empty line"
                                                                    : "line, led by a blank") +
                ", and a night never posts " + unreached + "; a night ends with " +
                std::to_string(night_status::kConfigCutShort) +
                ", changing nothing; remove the line or its leading blanks");
  }
  LookAtDrives(listings);
  return listings;
}

void Check::LookAtQueue() {
  if (!files_.Exists(kFolder)) return;
  // The chunk an interrupted install commits is posted once the night finishes it: the
  // log then goes on from there.
  std::optional<Journal> committed;
  if (files_.Exists(kJournal)) {
    JournalRead read = DecodeJournal(files_.Read(kJournal));
    if (read.state != JournalState::kWhole) {
      Problem(code::kDeviceIoError,
              kJournal + (read.state == JournalState::kTorn ? " is cut short" : " is damaged") +
                  ": a night stops with " + std::to_string(code::kDeviceIoError) +
                  " before anything else; see the manual, A DAMAGED "
                  "JOURNAL",
              true);
    } else {
      Say("An interrupted night left " + kJournal + ": a night first finishes " +
          WorkOf(read.journal) + ".");
      if (!read.journal.restore && !read.journal.rotation) committed = read.journal;
    }
  }
  if (!files_.Exists(kQueue)) return;
  for (const std::string& name : files_.List(kQueue)) {
    const std::string progress_path = JoinPath(kProgress, name);
    Progress progress;
    if (files_.Exists(progress_path)) {
      std::optional<Progress> read = DecodeProgress(files_.Read(progress_path));
      if (!read) {
        Problem(code::kDeviceIoError, progress_path + " cannot be read: a night stops with " +
                                          std::to_string(code::kDeviceIoError) + " at " + name +
                                          "; see the manual");
        continue;
      }
      progress = *read;
    }
    if (committed && committed->log == name) progress = committed->done;
    Say("Queued: " + name +
        (progress.at == 0 ? ", not posted yet."
                          : ", posted to chunk " + std::to_string(progress.chunks) + " (" +
                                Counted(progress.records, "record") + ")."));
    const std::string path = JoinPath(kQueue, name);
    const LogPlace place{path, path, progress, true};
    if (for_night_) {
      LookAtLogBytes(place, nullptr);
    } else {
      const std::string bytes = files_.Read(path);
      LookAtLogBytes(place, &bytes);
    }
  }
}

void Check::LookAtTransactionLog(const std::vector<Text>& listings) {
  const Text& board_path = words_[2];
  ResolvedPath log = Resolve(board_path);
  if (log.error != 0) {
    Problem(log.error, "the folder of the transaction log " + board_path +
                           " is not found (error code " + std::to_string(log.error) +
                           "): a night ends with " + std::to_string(log.error) +
                           "; check the path and the drive settings");
    return;
  }
  std::optional<HostStat> stat;
  if (log.exists) stat = files_.StatOf(log.host_path);
  std::optional<std::string> near;
  if (!stat && !log.exists) near = NearNameIn(files_.host(), log.parent, NameOf(log.host_path));
  if (near) {
    // Never taken from this path, the log is most likely the near name: every night
    // would post nothing.
    const std::string finding = NearNameWords(board_path, *near) +
                                ": a night posts nothing new; if that is the board's log, name it";
    if (TakenBefore(files_.host(), {kQueue, kArchive, kRefused}, NameOf(log.host_path))) {
      Warning(finding);
    } else {
      Problem(code::kFileNotFound, finding + " (no log was ever taken from " + board_path +
                                       "); a night ends with " +
                                       std::to_string(code::kFileNotFound));
    }
    return;
  }
  if (!stat) {
    Warning(log.exists ? "no transaction log at " + board_path + ": " + log.host_path +
                             " is a link that names no file: a night posts nothing new; point "
                             "the link at the board's log"
                       : "no transaction log at " + board_path + " (" + log.host_path +
                             "), while its folder is there: a night posts nothing new; if the "
                             "board writes its log elsewhere, name that path");
    return;
  }
  HostRights rights = rights_.of(log.host_path);
  if (stat->is_directory || (rights.known && !rights.plain_file)) {
    Problem(code::kAccessDenied, "the transaction log " + board_path + " (" + log.host_path +
                                     ") is not a file: a night ends with " +
                                     std::to_string(code::kAccessDenied) +
                                     "; name the file itself");
    return;
  }
  const std::string file = TakenFile(board_path, log.host_path);
  if (std::optional<Text> board_file = BoardFileTheLogIs(platform_, file, words_[1], listings)) {
    Problem(code::kFileAlreadyOpen,
            LogIsBoardFileMessage(board_path, *board_file, *board_file == words_[1]) +
                "; a night ends with " + std::to_string(code::kFileAlreadyOpen));
    if (stopped_.empty()) {
      stopped_ = board_path;
      stopped_status_ = code::kFileAlreadyOpen;
    }
    return;
  }
  LookAtFolderRights(FolderOf(file),
                     "the transaction log's folder (the night takes the log out of it)");
  std::optional<HostStat> here = files_.StatOf(std::string(kWorkingFolder));
  if (here && stat->identity.volume != here->identity.volume) {
    Problem(code::kAccessDenied,
            "the transaction log " + board_path +
                " is on another file system than the working "
                "folder: the night takes it by a rename, which cannot cross; run the night from a "
                "folder on the log's file system");
  }
  taken_ = board_path;
  const LogPlace place{board_path, file, Progress{}, false};
  if (for_night_) {
    if (OpensOrSay(file, "the transaction log " + board_path)) LookAtLogBytes(place, nullptr);
    return;
  }
  std::optional<std::string> bytes = ReadOrSay(file, "the transaction log " + board_path);
  if (bytes) LookAtLogBytes(place, &*bytes);
}

/// A log kept through a link is taken as the file the link names; the link stays.
std::string Check::TakenFile(const Text& board_path, const std::string& host_path) {
  HostStat name_stat;
  if (files_.host().StatLink(host_path, &name_stat) != HostError::kNone || !name_stat.is_link) {
    Say("Transaction log " + board_path + ": " + host_path + ".");
    return host_path;
  }
  std::string file = files_.RealPath(host_path);
  Say("Transaction log " + board_path + ": " + host_path + ", a link to " + file +
      ": a night takes that file and leaves the link in place.");
  return file;
}

/// Without the bytes (a night's look), only what stops a night is looked at: the night
/// reads the log itself.
void Check::LookAtLogBytes(const LogPlace& place, const std::string* bytes) {
  const std::string& name = place.name;
  const Progress& progress = place.progress;
  LogShape shape;
  {
    PieceReader reader(files_, place.path);
    shape = LookAtLog(reader, progress.at);
  }
  LogToPost log{name, LogLook{}, false};
  if (progress.summed && (shape.size < progress.at || shape.sum_before != progress.sum)) {
    Problem(night_status::kQueuedLogChanged,
            name + " no longer begins with the " + std::to_string(progress.at) +
                " bytes posted from it already: a night stops with " +
                std::to_string(night_status::kQueuedLogChanged) +
                " before it takes or posts "
                "anything. " +
                ChangedLogRemedy(JoinPath(kProgress, NameOf(place.path))),
            true);
    if (stopped_.empty()) {
      stopped_ = name;
      stopped_status_ = night_status::kQueuedLogChanged;
    }
    to_post_.push_back(std::move(log));
    return;
  }
  const bool untouched = progress.at == 0 && progress.chunks == 0;
  if (untouched && shape.lf_alone) {
    Problem(
        night_status::kLfLineEnds,
        name +
            ": its lines end with a LF alone, not with CR LF as the board writes them (a "
            "transfer in text mode leaves a file so): a night posts none of it, refuses it "
            "whole to " +
            kRefused + " and ends with " + std::to_string(night_status::kLfLineEnds) +
            "; convert its line ends to CR LF" +
            (place.queued ? "" : " before the night (once refused, put it back in " + kQueue + ")"),
        true);
    to_post_.push_back(std::move(log));
    return;
  }
  size_t end = static_cast<size_t>(shape.size);
  if (shape.Unfinished()) {
    if (!LookAtUnfinished(place, shape)) {
      to_post_.push_back(std::move(log));
      return;
    }
    end = static_cast<size_t>(shape.records_end);
  }
  if (bytes == nullptr) {
    to_post_.push_back(std::move(log));
    return;
  }
  size_t from = static_cast<size_t>(progress.at);
  if (untouched) {
    std::optional<ArchivedStart> twin;
    {
      PieceReader reader(files_, place.path);
      twin = ArchivedTwin(files_, kArchive, reader, end);
    }
    if (twin && twin->size == end) {
      Warning(name + ": the same bytes as " + twin->path +
              ", posted before: a night does not post it again and keeps it in " + kRefused);
      to_post_.push_back(std::move(log));
      return;
    }
    if (twin) {
      Say("  " + name + ": begins with the whole of " + twin->path +
          ", posted before; a night posts it from where that log ends, byte " +
          std::to_string(twin->size) + ".");
      from = static_cast<size_t>(twin->size);
    }
  }
  log.look = LookAtChunks(*bytes, from, end, UploadsOnly());
  log.posted = true;
  Say("  " + name + ": " + Counted(log.look.records, "record") + " to post, in " +
      Counted(log.look.chunks, "chunk") + ".");
  if (log.look.cut_record) {
    log.stops = true;
    Problem(code::kInputPastEnd,
            name + ": a record ends before its eighth item: VESTRA stops there with " +
                std::to_string(code::kInputPastEnd) +
                " and the "
                "log waits in the queue until it is mended");
  }
  if (log.look.small_letter_records > 0) {
    Warning(name + ": " + Counted(log.look.small_letter_records, "record") +
            " name a file in small letters (the first " + log.look.first_small_letter_name +
            "): the posting compares the bytes of a name with the listings', so their counts "
            "go to VESTRA.ERR as not found every night; have the board write names in "
            "capitals");
  }
  LookAtWriter(name, place.path);
  to_post_.push_back(std::move(log));
}

/// True when a night would post the log's ended records and set its unfinished tail
/// aside; false when it leaves the log in its place for the next night.
bool Check::LookAtUnfinished(const LogPlace& place, const LogShape& shape) {
  const std::string tail =
      std::to_string(shape.size - shape.records_end) + " bytes after its last line end";
  const std::string aside = ": a night posts the records before it, sets the " + tail +
                            " aside in " + kRefused + " and ends with " +
                            std::to_string(night_status::kUnfinishedRecord) +
                            "; end the record with CR LF before the night if "
                            "it should count";
  // A warning, not a problem: the night itself settles it and ends non-zero, and a check
  // run before every night must not hold back the one night that can.
  if (place.queued) {
    Warning(place.name + ": its last record has no line end" + aside);
    return true;
  }
  std::optional<UnfinishedLog> before;
  if (files_.Exists(kUnfinished)) before = DecodeUnfinished(files_.Read(kUnfinished));
  if (before == UnfinishedLog{place.path, shape.size, shape.sum}) {
    Warning(place.name + ": its last record has had no line end since the night before (" +
            kUnfinished + " says so), so the board stopped in the middle of it" + aside);
    return true;
  }
  Warning(place.name +
          ": its last record has no line end yet (the board may be writing it): a night "
          "looks again after a few seconds and, while it stays so, leaves the log in its place "
          "for the next night, which takes it and sets that record aside if it is still the "
          "same");
  left_ = place.name;
  return false;
}

/// A board may hold its log open between records: the night waits for it to let go.
void Check::LookAtWriter(const std::string& name, const std::string& file) {
  if (files_.HeldOpenElsewhere(file) != HeldOpen::kYes) return;
  const auto wait = std::chrono::duration_cast<std::chrono::seconds>(NightSettings{}.writer_wait);
  Warning(name +
          ": another program has it open now (the board may hold its log open): a night "
          "waits up to " +
          Counted(static_cast<long>(wait.count()), "second") +
          " for it to let go, posts only the records ended by then, and ends with " +
          std::to_string(night_status::kLogStillOpen) +
          " while "
          "it stays open");
}

void Check::LookAtFolderRights(const std::string& folder, const std::string& what) {
  // One finding a folder, however many listings stand in it.
  if (!folders_looked_at_.insert(folder).second) return;
  HostRights rights = rights_.of(folder);
  if (rights.known && !rights.may_write) {
    Problem(code::kAccessDenied,
            what + " " + folder + " refuses new files for the user running: a night ends with " +
                std::to_string(code::kAccessDenied) + "; let that user write it");
  }
}

void Check::LookAtListings(const std::vector<Text>& listings) {
  std::set<std::pair<uint64_t, uint64_t>> seen;
  int slot = 0;
  for (const Text& listing : listings) {
    ++slot;
    Say("Listing " + std::to_string(slot) + ": " + listing + ".");
    if (LookAtListing(listing, seen)) replaced_.push_back(listing);
  }
}

/// True when a night would replace the listing.
bool Check::LookAtListing(const Text& listing, std::set<std::pair<uint64_t, uint64_t>>& seen) {
  ResolvedPath target = Resolve(listing);
  if (target.error != 0 || !target.exists) {
    NotFound("the listing " + listing, target);
    return false;
  }
  std::optional<HostStat> stat = files_.StatOf(target.host_path);
  HostRights rights = rights_.of(target.host_path);
  if ((stat && stat->is_directory) || (rights.known && !rights.plain_file)) {
    Problem(code::kAccessDenied, "the listing " + listing + " (" + target.host_path + ") is " +
                                     (stat && stat->is_directory ? "a folder" : "not a file") +
                                     ": a night ends with " + std::to_string(code::kAccessDenied) +
                                     "; name the listing's file in the config file");
    return false;
  }
  if (stat && !seen.insert({stat->identity.volume, stat->identity.file}).second) {
    Say("  " + listing + " is a listing named before.");
    return false;
  }
  LookAtFolderRights(target.parent, "the listing's folder");
  if (rights.known && !rights.may_give_owner) {
    Problem(code::kAccessDenied, "the listing " + listing +
                                     " belongs to a user or group the night cannot give its "
                                     "replacement: a night ends with " +
                                     std::to_string(code::kAccessDenied) +
                                     "; run the night as the listings' owner");
  }
  ResolvedPath copies = Resolve(OutputListingOf(listing).directory);
  if (copies.error == 0 && copies.exists) {
    std::optional<HostStat> folder = files_.StatOf(copies.host_path);
    if (folder && !folder->is_directory) {
      // VESTRA's run opens the copy there, and a file on the way is a path not found.
      Problem(code::kPathNotFound, copies.host_path + " is a file: VESTRA makes the copy of " +
                                       listing +
                                       " in a folder of that name, so a night ends with " +
                                       std::to_string(code::kPathNotFound) + "; remove it");
    } else {
      LookAtFolderRights(copies.host_path, "the copies' folder");
    }
  }
  LookAtFolderLock(target.parent, listing);
  if (for_night_) return OpensOrSay(target.host_path, "the listing " + listing);
  std::optional<std::string> bytes = ReadOrSay(target.host_path, "the listing " + listing);
  if (!bytes) return false;
  SurveyPasses(listing, target.host_path, std::move(*bytes));
  return stat && stat->size > 0;
}

/// The file opens for reading, as a night opens it.
bool Check::OpensOrSay(const std::string& path, const std::string& what) {
  try {
    PieceReader reader(files_, path);
    return true;
  } catch (const NightStopped& stopped) {
    Problem(stopped.code,
            what + ": " + stopped.message + ": a night ends with " + std::to_string(stopped.code));
    return false;
  }
}

/// A file the night reads that cannot be read is a failed night, not a failed look.
std::optional<std::string> Check::ReadOrSay(const std::string& path, const std::string& what) {
  try {
    return files_.Read(path);
  } catch (const NightStopped& stopped) {
    Problem(stopped.code,
            what + ": " + stopped.message + ": a night ends with " + std::to_string(stopped.code));
    return std::nullopt;
  }
}

/// Every run also locks the folder of each listing, so that two working folders never
/// post into one board at once; a folder held now fails a night as the working folder's
/// lock does.
void Check::LookAtFolderLock(const std::string& folder, const Text& listing) {
  // A night holds these locks itself while it looks.
  if (for_night_) return;
  if (!folders_locked_.insert(folder).second) return;
  int lock = -1;
  HostError error = platform_.files.LockFolder(folder, &lock);
  if (error == HostError::kNone) platform_.files.Close(lock);
  if (error == HostError::kLocked) {
    Problem(night_status::kLocked,
            "another run holds the folder of the listing " + listing + " (" + folder +
                ") now: a night started now would change nothing and end with " +
                std::to_string(night_status::kLocked) +
                "; look again once it "
                "is done");
  }
}

void Check::SurveyPasses(const Text& listing, const std::string& host_path, std::string bytes) {
  // The busiest chunk leaves a pass the least room.
  int summary_lines = 0;
  for (const LogToPost& log : to_post_) {
    if (log.posted) summary_lines = std::max(summary_lines, log.look.most_summary_lines);
  }
  NoScreen screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  ListingSurvey survey;
  try {
    state->channels.OpenFile(listing, kListingChannel, FileMode::kReading);
    survey = SurveyListing(*state, std::move(bytes), summary_lines);
  } catch (const RunEnded& ended) {
    Problem(ended.code, "the listing " + listing + " cannot be read: a night ends with " +
                            std::to_string(ended.code));
    return;
  }
  Say("  " + host_path + ": " + Counted(static_cast<long>(survey.lines.size()), "line") +
      ", read in " + std::to_string(survey.passes.size()) +
      (survey.passes.size() == 1 ? " pass" : " passes") + ".");
  for (const ListingTrap& trap : FindListingTraps(survey)) Warning(listing + ": " + trap.words);
}

void Check::SayWhatANightWouldDo() {
  int logs = 0;
  int chunks = 0;
  long records = 0;
  std::string waits;
  for (const LogToPost& log : to_post_) {
    if (!log.posted) continue;
    if (log.stops) {
      waits = log.name;
      break;
    }
    ++logs;
    chunks += log.look.chunks;
    records += log.look.records;
  }
  // A night that looks first and stops does nothing else.
  if (stop_) {
    Say("A night now would stop with " + std::to_string(stop_->status) +
        " before it changes anything.");
    return;
  }
  Say("A night now would:");
  if (!stopped_.empty()) {
    Say("  stop with " + std::to_string(stopped_status_) + " at " + stopped_ +
        ", before it takes or posts anything.");
    return;
  }
  if (!left_.empty()) {
    Say("  leave " + left_ + " in its place for the next night;");
  } else {
    Say("  take " + (taken_ ? *taken_ + " into the queue" : std::string("no new log")) + ";");
  }
  Say("  post " + Counted(logs, "log") + ", " + Counted(records, "record") + " in " +
      Counted(chunks, "chunk") + (waits.empty() ? "" : ", then stop at " + waits) + ";");
  std::string names;
  for (const Text& listing : replaced_) names += (names.empty() ? ": " : ", ") + listing;
  Say("  replace " + Counted(chunks > 0 ? static_cast<long>(replaced_.size()) : 0, "listing") +
      (chunks > 0 ? names : "") + ".");
}

}  // namespace

std::optional<PlanProblem> LookBeforeTheNight(const std::array<Text, kMaxWords + 1>& words,
                                              Platform platform, std::string& findings) {
  CheckRights rights;
  Check check(words, std::move(platform), rights, findings, true);
  return check.LookForTheNight();
}

int RunCheck(const std::vector<std::string>& args, Platform platform, const CheckRights& rights,
             std::string& report) {
  std::array<Text, kMaxWords + 1> words;
  if (SplitWords(CommandTailOf(args), kMaxWords, words) < 2 || !IsPathWord(words[1]) ||
      !IsPathWord(words[2])) {
    report += UsageText();
    return night_status::kUsage;
  }
  Check check(std::move(words), std::move(platform), rights, report);
  return check.Run();
}

}  // namespace vestra
