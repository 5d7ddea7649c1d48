#include "nightly/night/night.h"

#include "nightly/night/night_bulletins.h"
#include "nightly/night/night_work.h"

namespace vestra {

namespace night_work {

int Night::Run() {
  size_t report_start = report_.size();
  Say("vestra-nightly: night of " + ShownTime(now_));
  if (!RunsAsTheBoardsUser()) return EndedUnlogged(night_status::kWrongUser, "Night");
  int lock = -1;
  if (std::optional<int> refused = LockWorkingFolder(lock, "night")) {
    return EndedUnlogged(*refused, "Night");
  }
  // The folders of the listings are held for the whole night, as the working folder is.
  ListingLocks listing_locks(platform_.files);
  std::optional<int> refused = ReadListingsToLock(listings_);
  if (!refused) refused = WaitForListingLocks(listing_locks, listings_, "night");
  if (refused) {
    platform_.files.Close(lock);
    return EndedUnlogged(*refused, "Night");
  }
  std::optional<int> stopped = StopsBeforeItBegins();
  int status = stopped ? *stopped : Steps();
  SayTotals();
  if (status == night_status::kDone) {
    status = WriteNightBulletins(platform_, words_.config, BulletinsFolderSetting(), report_);
  }
  AppendToNightLog(report_start, status);
  platform_.files.Close(lock);
  return status;
}

// The night looks at everything it needs before it changes anything, by the check's own
// look: a problem ends it here, having written nothing but its report and its night
// log, so that a night run without the check first is as safe as one run after it.
std::optional<int> Night::StopsBeforeItBegins() {
  std::string findings;
  plan_ = PlanTheNight(words_, platform_, stamp_, findings);
  const std::optional<PlanProblem>& problem = plan_.stop;
  if (!problem) return std::nullopt;
  size_t from = 0;
  while (from < findings.size()) {
    size_t end = findings.find('\n', from);
    const std::string line = findings.substr(from, end - from);
    if (line.rfind("problem: ", 0) == 0) Say(line);
    from = end + 1;
  }
  if (problem->finding.rfind("problem: ", 0) != 0) Say(problem->finding);
  Say("This night changed nothing and ends with " + std::to_string(problem->status) +
      "; mend what is said above (vestra-nightly --check shows the whole look).");
  try {
    files_.MakeFolder(kFolder);
  } catch (const NightStopped&) {
    // The night log then says why it was not kept.
  }
  return problem->status;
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
  Say("Cannot read the config file " + words_.config + " to lock the folders of its listings (" +
      "error code " + std::to_string(unread) + "); this night changed nothing.");
  return unread;
}

// Two nodes of a board started together share listing folders: the later night waits
// for the other to let go, blocked on the lock it needs until then, rather than leave its
// log a day.
std::optional<int> Night::WaitForListingLocks(ListingLocks& locks,
                                              const std::vector<Text>& listings,
                                              const std::string& who) {
  BoardPaths paths(platform_.files, platform_.drives,
                   std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
  const auto start = std::chrono::steady_clock::now();
  const auto waited = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            start);
  };
  const HostError error = locks.Take(paths, listings, settings_.listing_wait);
  const std::string& held = locks.waited_for();
  const std::string seconds = Counted(static_cast<long>(waited().count()), "second");
  if (error == HostError::kNone) {
    if (!held.empty()) {
      Say("Waited " + seconds + " for another night or a VESTRA run working on the listings in " +
          held + ".");
    }
    return std::nullopt;
  }
  if (error == HostError::kLocked) {
    Say("Another night or a VESTRA run is working on the listings in " + locks.failed_folder() +
        (held.empty() ? "" : "; this " + who + " waited " + seconds + " for it") + "; this " + who +
        " changed nothing.");
    return ErrorCodeOf(error);
  }
  Say("Cannot lock the folder " + locks.failed_folder() + " of a listing: " +
      std::string(HostErrorWords(error)) + "; this " + who + " changed nothing.");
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

// The plan's steps in their order: the journal finished, the stop at a queued log that
// changed, the board's log taken, the queue's logs posted, refused or left.
int Night::Steps() {
  try {
    MakeFolders();
    Recover();
    GoOnWithStoppedNight();
    StopAtAChangedLog();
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

// A night stopped after its first chunk went in has a backup of the board as it was
// before it began: the night that finishes its work belongs to it, and undoing it puts
// back that board, not the one the stopped night left.
void Night::GoOnWithStoppedNight() {
  std::optional<NightStart> start =
      backups_.Adopt([this](const std::string& board_path) -> std::optional<std::string> {
        ResolvedPath path = Resolve(board_path);
        if (path.error != 0) return std::nullopt;
        return path.host_path;
      });
  if (!start) return;
  start_ = *start;
  Say("The night of the backup " + backups_.folder() +
      " was stopped before its end; this night finishes it and takes no backup of its own.");
}

void Night::SayTotals() {
  Say("Logs posted to their end: " + std::to_string(logs_posted_) +
      "; chunks posted: " + std::to_string(chunks_posted_) +
      "; records posted: " + std::to_string(records_posted_) + ".");
  Say("Listings replaced: " + std::to_string(replaced_.size()) + ".");
  if (conflicts_ + not_found_ > 0) {
    Say("Added to VESTRA.ERR: " + Counted(conflicts_, "conflict") + ", " + FilesNotFound() +
        " not found" + (not_found_ > 0 ? ":" : "."));
    SayNotFound();
  }
  if (!backups_.folder().empty()) {
    Say("Listings as they were before this night: " + backups_.folder());
  }
  Say("Backups pruned: " + std::to_string(pruned_.backups) + ".");
  if (pruned_.unfinished > 0) {
    Say("Unfinished backups of failed nights removed: " + std::to_string(pruned_.unfinished) + ".");
  }
  if (pruned_.edited > 0) {
    Say("Edited listings kept by restores, pruned with their backups: " +
        std::to_string(pruned_.edited) + ".");
  }
}

/// How many files no listing holds: a file once, however many chunks' records name it;
/// past the files the night tells apart, more than those.
std::string Night::FilesNotFound() const {
  const std::string files = Counted(static_cast<long>(not_found_files_.size()), "file");
  return not_found_unnamed_ > 0 ? "more than " + files : files;
}

/// The files no listing holds, those with the most downloads first, so that the sysop
/// sees which without opening VESTRA.ERR.
void Night::SayNotFound() {
  constexpr size_t kNamed = 10;
  std::vector<std::pair<Text, NotFoundFile>> files(not_found_files_.begin(),
                                                   not_found_files_.end());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.second.downloads != b.second.downloads ? a.second.downloads > b.second.downloads
                                                    : a.first < b.first;
  });
  std::string named;
  for (size_t i = 0; i < std::min(files.size(), kNamed); ++i) {
    const NotFoundFile& file = files[i].second;
    named += (named.empty() ? "  " : ", ") + files[i].first + " (" +
             (file.uploaded ? "uploaded, " : "") + Counted(file.downloads, "download") + ")";
  }
  if (not_found_unnamed_ > 0) {
    // Past the files it tells apart the night cannot say how many others there are, nor
    // rank them: it says so rather than name a wrong ten.
    named += ", and at least " + std::to_string(files.size() - kNamed) + " more";
    Say(named + ". These are the most downloaded of the first " +
        std::to_string(kMostNotFoundNamed) + " files not found; " +
        std::to_string(not_found_unnamed_) +
        " more not-found records name other files, each in VESTRA.ERR.");
    return;
  }
  if (files.size() > kNamed) named += ", and " + std::to_string(files.size() - kNamed) + " more";
  if (!named.empty()) Say(named + ".");
}

// The report ends with the status the night ends with: a night log that could not be
// kept changes it, and the night log then has no report to be wrong in.
void Night::AppendToNightLog(size_t from, int& status, const std::string& who) {
  std::string ended = who + " ended with status " + std::to_string(status) + ".\n";
  try {
    files_.Append(kNightLog, FitToWidth(report_.substr(from) + ended));
  } catch (const NightStopped& stopped) {
    Say("The night log was not kept: " + stopped.message + ".");
    if (status == night_status::kDone) status = stopped.code;
    ended = who + " ended with status " + std::to_string(status) + ".\n";
  }
  report_ += ended;
}

// Refused before it holds the working folder, or refused another night's folders, the
// night writes nothing there, not even its night log; its report still ends with its
// status.
int Night::EndedUnlogged(int status, const std::string& who) {
  Say(who + " ended with status " + std::to_string(status) + ".");
  return status;
}

void Night::MakeFolders() {
  files_.MakeFolders({kFolder, kQueue, kProgress, kArchive, kRefused, kBackups});
}

}  // namespace night_work

int RunNight(const NightCommand& command, Platform platform, const NightSettings& settings,
             std::string& report) {
  // The check, --help and --version are the program's own, never a night's words.
  const bool nights = command.action == NightAction::kNight ||
                      command.action == NightAction::kPreview ||
                      command.action == NightAction::kRestore;
  if (!command.taken || !nights) {
    report += UsageText();
    return night_status::kUsage;
  }
  night_work::Night night(command.words, std::move(platform), settings, report);
  if (command.action == NightAction::kRestore)
    return night.Restore(command.backup, command.dry_run);
  if (command.action == NightAction::kPreview) return night.Preview(command.full);
  return night.Run();
}

int RunNight(const std::vector<std::string>& args, Platform platform, const NightSettings& settings,
             std::string& report) {
  return RunNight(ParseNightCommand(args), std::move(platform), settings, report);
}

}  // namespace vestra
