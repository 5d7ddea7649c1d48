#include "nightly/check.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "driver/command_line.h"
#include "input/dir_list.h"
#include "input/transactions.h"
#include "nightly/check_listings.h"
#include "nightly/check_log.h"
#include "nightly/chunks.h"
#include "nightly/journal.h"
#include "nightly/night.h"
#include "nightly/night_files.h"
#include "nightly/night_names.h"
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
  bool posted_before = false;
};

class Check {
 public:
  Check(std::array<Text, kMaxWords + 1> words, Platform platform, const CheckRights& rights,
        std::string& report)
      : words_(std::move(words)),
        platform_(std::move(platform)),
        rights_(rights),
        report_(report),
        files_(platform_.files) {}

  int Run();

 private:
  ResolvedPath Resolve(std::string_view board_path) {
    BoardPaths paths(platform_.files, platform_.drives,
                     std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
    return paths.Resolve(board_path);
  }
  void Say(const std::string& line) { report_ += line + "\n"; }
  void Problem(const std::string& line) {
    ++problems_;
    Say("problem: " + line + ".");
  }
  void Warning(const std::string& line) {
    ++warnings_;
    Say("warning: " + line + ".");
  }
  void NotFound(const std::string& what, const ResolvedPath& path) {
    const int code = path.error != 0 ? path.error : code::kFileNotFound;
    Problem(what + " is not found (" +
            (path.error != 0 ? "error code " + std::to_string(path.error)
                             : "no file " + path.host_path) +
            "): a night ends with " + std::to_string(code));
  }
  /// The switch as VESTRA's command line takes it: word 3, or word 4 when only it is /U.
  bool UploadsOnly() const {
    return IsUploadsSwitch(words_[4] == "/U" && words_[3] != "/U" ? words_[4] : words_[3]);
  }

  std::optional<int> LookAtLock();
  void LookAtWorkingFolder();
  void LookAtDrives(const std::vector<Text>& paths);
  std::vector<Text> LookAtConfig();
  std::vector<Text> ConfigWalk(const Text& config);
  void LookAtQueue();
  void LookAtTransactionLog();
  void LookAtLogBytes(const std::string& name, const std::string& bytes, size_t from, bool fresh);
  void LookAtListings(const std::vector<Text>& listings);
  bool LookAtListing(const Text& listing, std::set<std::pair<uint64_t, uint64_t>>& seen);
  void LookAtFolderRights(const std::string& folder, const std::string& what);
  void SurveyPasses(const Text& listing, const std::string& host_path, std::string bytes);
  std::optional<std::string> ReadOrSay(const std::string& path, const std::string& what);
  void LookAtFolderLock(const std::string& folder, const Text& listing);
  std::vector<PostedLog> PostedLogs();
  void SayWhatANightWouldDo();

  std::array<Text, kMaxWords + 1> words_;
  Platform platform_;
  const CheckRights& rights_;
  std::string& report_;
  NightFiles files_;
  int problems_ = 0;
  int warnings_ = 0;
  std::set<char> drives_said_;
  std::set<std::string> folders_locked_;
  std::set<std::string> folders_looked_at_;

  std::vector<LogToPost> to_post_;
  std::optional<std::string> taken_;
  std::vector<Text> replaced_;
  std::optional<std::vector<PostedLog>> posted_;
};

int Check::Run() {
  Say("vestra-nightly --check: what a night in this folder would find now");
  if (std::optional<int> cannot = LookAtLock()) return *cannot;
  try {
    LookAtWorkingFolder();
    std::vector<Text> listings = LookAtConfig();
    LookAtQueue();
    LookAtTransactionLog();
    LookAtListings(listings);
  } catch (const NightStopped& stopped) {
    Say("Cannot look further: " + stopped.message + ".");
    return stopped.code;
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
    Problem(
        "another night or a VESTRA run holds the working folder now: a night started now "
        "would change nothing and end with 70; look again once it is done");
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
    Problem(
        "the working folder belongs to another user than the one running: run the night "
        "as the folder's owner (VESTRA_USER in nightly.conf), so that what it makes "
        "stays the board's");
  }
  if (!rights.may_write) {
    Problem("the working folder refuses new files: VESTRA.LOG, VESTRA.ERR and " + kFolder +
            " are kept there; let the night's user write it");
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
    Problem("the config file " + config + " (" + path.host_path +
            ") is not a file: a night ends with 75; name the file itself");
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
    Problem("the config file " + config + " cannot be read: a night ends with " +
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
    Problem(config + " line " + std::to_string(slot) + ": the list of listings ends at this " +
            (state->dir_list[static_cast<size_t>(slot)].empty() ? "empty line"
                                                                : "line, led by a blank") +
            ", and a night never posts " + unreached + "; remove the line or its leading blanks");
  }
  LookAtDrives(listings);
  return listings;
}

void Check::LookAtQueue() {
  if (!files_.Exists(kFolder)) return;
  if (files_.Exists(kJournal)) {
    JournalRead read = DecodeJournal(files_.Read(kJournal));
    if (read.state != JournalState::kWhole) {
      Problem(kJournal + (read.state == JournalState::kTorn ? " is cut short" : " is damaged") +
              ": a night stops with 57 before anything else; see the manual, A DAMAGED "
              "JOURNAL");
    } else {
      const std::string chunk = std::to_string(read.journal.done.chunks);
      Say("An interrupted night left " + kJournal + ": a night first finishes the install of " +
          "chunk " + chunk + " of " + read.journal.log + ".");
    }
  }
  if (!files_.Exists(kQueue)) return;
  for (const std::string& name : files_.List(kQueue)) {
    const std::string progress_path = JoinPath(kProgress, name);
    Progress progress;
    if (files_.Exists(progress_path)) {
      std::optional<Progress> read = DecodeProgress(files_.Read(progress_path));
      if (!read) {
        Problem(progress_path + " cannot be read: a night stops with 57 at " + name +
                "; see the manual");
        continue;
      }
      progress = *read;
    }
    Say("Queued: " + name +
        (progress.at == 0 ? ", not posted yet."
                          : ", posted to chunk " + std::to_string(progress.chunks) + " (" +
                                Counted(progress.records, "record") + ")."));
    LookAtLogBytes(JoinPath(kQueue, name), files_.Read(JoinPath(kQueue, name)), progress.at,
                   progress.at == 0);
  }
}

void Check::LookAtTransactionLog() {
  const Text& board_path = words_[2];
  ResolvedPath log = Resolve(board_path);
  if (log.error != 0) {
    Problem("the folder of the transaction log " + board_path + " is not found (error code " +
            std::to_string(log.error) + "): a night ends with " + std::to_string(log.error) +
            "; check the path and the drive settings");
    return;
  }
  if (!log.exists) {
    Warning("no transaction log at " + board_path + " (" + log.host_path +
            "), while its folder is there: a night posts nothing new; if the board writes its "
            "log elsewhere, name that path");
    return;
  }
  std::optional<HostStat> stat = files_.StatOf(log.host_path);
  HostRights rights = rights_.of(log.host_path);
  if ((stat && stat->is_directory) || (rights.known && !rights.plain_file)) {
    Problem("the transaction log " + board_path + " (" + log.host_path +
            ") is not a file: a night ends with 75; name the file itself");
    return;
  }
  Say("Transaction log " + board_path + ": " + log.host_path + ".");
  LookAtFolderRights(log.parent,
                     "the transaction log's folder (the night takes the log out of it)");
  std::optional<HostStat> here = files_.StatOf(std::string(kWorkingFolder));
  if (stat && here && stat->identity.volume != here->identity.volume) {
    Problem("the transaction log " + board_path +
            " is on another file system than the working "
            "folder: the night takes it by a rename, which cannot cross; run the night from a "
            "folder on the log's file system");
  }
  taken_ = board_path;
  std::optional<std::string> bytes = ReadOrSay(log.host_path, "the transaction log " + board_path);
  if (bytes) LookAtLogBytes(board_path, *bytes, 0, true);
}

void Check::LookAtLogBytes(const std::string& name, const std::string& bytes, size_t from,
                           bool fresh) {
  LogToPost log{name, LookAtLog(bytes, from, UploadsOnly()), false};
  const LogLook& look = log.look;
  Say("  " + name + ": " + Counted(look.records, "record") + " to post, in " +
      Counted(look.chunks, "chunk") + ".");
  if (look.odd_line_ends > 0) {
    Problem(name + " line " + std::to_string(look.first_odd_line_end) + ": " +
            Counted(look.odd_line_ends, "line end") +
            " other than CR LF (a transfer in text mode leaves LF alone): its records run "
            "together; convert the log to CR LF");
  }
  if (look.unfinished) {
    Problem(name +
            ": its last record has no line end (the board may be writing it): the "
            "night leaves it, and the logs after it, waiting; look again when the board is "
            "idle, and end or remove a record it never finished");
  }
  if (look.cut_record) {
    Problem(name +
            ": a record ends before its eighth item: VESTRA stops there with 62 and the "
            "log waits in the queue until it is mended");
  }
  if (fresh) {
    if (!posted_) posted_ = PostedLogs();
    PostedTwin twin =
        TwinAmong(bytes, *posted_, [this](const std::string& path) { return files_.Read(path); });
    if (twin.kind == PostedTwin::Kind::kSame) {
      log.posted_before = true;
      Warning(name + ": the same bytes as " + twin.name +
              ", posted before: a night does not "
              "post it again and keeps it in " +
              kRefused);
    } else if (twin.kind == PostedTwin::Kind::kBeginsWith) {
      Warning(name + ": begins with the " + std::to_string(twin.length) + " bytes of " + twin.name +
              ", posted before (a copy of the log was left in place and the board "
              "went on writing it): its first records were counted then");
    }
  }
  to_post_.push_back(std::move(log));
}

std::vector<PostedLog> Check::PostedLogs() {
  std::vector<PostedLog> posted;
  if (!files_.Exists(kArchive)) return posted;
  for (const std::string& name : files_.List(kArchive)) {
    const std::string path = JoinPath(kArchive, name);
    std::optional<HostStat> stat = files_.StatOf(path);
    if (stat && !stat->is_directory) posted.push_back(PostedLog{path, stat->size});
  }
  return posted;
}

void Check::LookAtFolderRights(const std::string& folder, const std::string& what) {
  // One finding a folder, however many listings stand in it.
  if (!folders_looked_at_.insert(folder).second) return;
  HostRights rights = rights_.of(folder);
  if (rights.known && !rights.may_write) {
    Problem(what + " " + folder +
            " refuses new files for the user running: a night ends with "
            "75; let that user write it");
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
    Problem("the listing " + listing + " (" + target.host_path + ") is " +
            (stat && stat->is_directory ? "a folder" : "not a file") +
            ": a night ends with 75; name the listing's file in the config file");
    return false;
  }
  if (stat && !seen.insert({stat->identity.volume, stat->identity.file}).second) {
    Say("  " + listing + " is a listing named before.");
    return false;
  }
  LookAtFolderRights(target.parent, "the listing's folder");
  if (rights.known && !rights.may_give_owner) {
    Problem("the listing " + listing +
            " belongs to a user or group the night cannot give its "
            "replacement: a night ends with 75; run the night as the listings' owner");
  }
  ResolvedPath copies = Resolve(OutputListingOf(listing).directory);
  if (copies.error == 0 && copies.exists) {
    std::optional<HostStat> folder = files_.StatOf(copies.host_path);
    if (folder && !folder->is_directory) {
      Problem(copies.host_path + " is a file: VESTRA makes the copy of " + listing +
              " in a folder of that name, so a night ends with 52; remove it");
    } else {
      LookAtFolderRights(copies.host_path, "the copies' folder");
    }
  }
  LookAtFolderLock(target.parent, listing);
  std::optional<std::string> bytes = ReadOrSay(target.host_path, "the listing " + listing);
  if (!bytes) return false;
  SurveyPasses(listing, target.host_path, std::move(*bytes));
  return stat && stat->size > 0;
}

/// A file the night reads that cannot be read is a failed night, not a failed look.
std::optional<std::string> Check::ReadOrSay(const std::string& path, const std::string& what) {
  try {
    return files_.Read(path);
  } catch (const NightStopped& stopped) {
    Problem(what + ": " + stopped.message + ": a night ends with " + std::to_string(stopped.code));
    return std::nullopt;
  }
}

/// Every run also locks the folder of each listing, so that two working folders never
/// post into one board at once; a folder held now fails a night as the working folder's
/// lock does.
void Check::LookAtFolderLock(const std::string& folder, const Text& listing) {
  if (!folders_locked_.insert(folder).second) return;
  int lock = -1;
  HostError error = platform_.files.LockFolder(folder, &lock);
  if (error == HostError::kNone) platform_.files.Close(lock);
  if (error == HostError::kLocked) {
    Problem("another run holds the folder of the listing " + listing + " (" + folder +
            ") now: a night started now would change nothing and end with 70; look again once it "
            "is done");
  }
}

void Check::SurveyPasses(const Text& listing, const std::string& host_path, std::string bytes) {
  // The busiest chunk leaves a pass the least room.
  int summary_lines = 0;
  for (const LogToPost& log : to_post_) {
    if (!log.posted_before) summary_lines = std::max(summary_lines, log.look.most_summary_lines);
  }
  NoScreen screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  ListingSurvey survey;
  try {
    state->channels.OpenFile(listing, kListingChannel, FileMode::kReading);
    survey = SurveyListing(*state, std::move(bytes), summary_lines);
  } catch (const RunEnded& ended) {
    Problem("the listing " + listing + " cannot be read: a night ends with " +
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
    if (log.posted_before) continue;
    if (log.look.unfinished || log.look.cut_record || log.look.odd_line_ends > 0) {
      waits = log.name;
      break;
    }
    ++logs;
    chunks += log.look.chunks;
    records += log.look.records;
  }
  Say("A night now would:");
  Say("  take " + (taken_ ? *taken_ + " into the queue" : std::string("no new log")) + ";");
  Say("  post " + Counted(logs, "log") + ", " + Counted(records, "record") + " in " +
      Counted(chunks, "chunk") + (waits.empty() ? "" : ", then stop at " + waits) + ";");
  std::string names;
  for (const Text& listing : replaced_) names += (names.empty() ? ": " : ", ") + listing;
  Say("  replace " + Counted(chunks > 0 ? static_cast<long>(replaced_.size()) : 0, "listing") +
      (chunks > 0 ? names : "") + ".");
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, Platform platform, const CheckRights& rights,
             std::string& report) {
  std::array<Text, kMaxWords + 1> words;
  if (SplitWords(CommandTailOf(args), kMaxWords, words) < 2) {
    report += "usage: vestra-nightly --check CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n";
    return night_status::kUsage;
  }
  Check check(std::move(words), std::move(platform), rights, report);
  return check.Run();
}

}  // namespace vestra
