#include "nightly/plan/check.h"

#include "nightly/plan/look_work.h"

namespace vestra {

namespace look_work {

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

NightPlan Check::PlanForTheNight() {
  if (std::optional<NightStopped> stopped = LookAtEverything(); stopped && !plan_.stop) {
    plan_.stop = PlanProblem{stopped->code, "Cannot look further: " + stopped->message + "."};
  }
  OrderSteps();
  return plan_;
}

int Check::Run() {
  Say("vestra-nightly --check: what a night in this folder would find now");
  if (std::optional<int> cannot = LookAtLock()) return *cannot;
  if (std::optional<NightStopped> stopped = LookAtEverything()) {
    Say("Cannot look further: " + stopped->message + ".");
    return stopped->code;
  }
  OrderSteps();
  report_ += plan_.Words();
  const int status = problems_ > 0 ? check_status::kFound : check_status::kClean;
  Say("Check ended with status " + std::to_string(status) + ": " + std::to_string(problems_) +
      (problems_ == 1 ? " problem, " : " problems, ") + std::to_string(warnings_) +
      (warnings_ == 1 ? " warning." : " warnings."));
  return status;
}

/// The lock is taken and let go at once: a night started now would find it so.
std::optional<int> Check::LookAtLock() {
  about_ = std::string(kWorkingFolder);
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
  about_ = std::string(kWorkingFolder);
  HostRights rights = rights_.of(std::string(kWorkingFolder));
  if (!rights.known) return;
  std::string owner;
  if (platform_.files.OtherOwner(std::string(kWorkingFolder), &owner) == HostError::kNone &&
      !owner.empty()) {
    // The night's own test (root in another user's folder) ends it before anything: the
    // plan stops there.
    Problem(night_status::kWrongUser,
            "this runs as root in a working folder that belongs to " + owner +
                ": a night run so changes nothing and ends with " +
                std::to_string(night_status::kWrongUser) + "; run it as " + owner +
                " (VESTRA_USER in /etc/vestra/nightly.conf)");
  } else if (!rights.owned_by_user) {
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
  // Each is the host path and what writing it raises by the run's own tests (0: none).
  std::vector<std::pair<std::string, int>> own;
  for (std::string_view name : {kWorkFileName, kRunLogName, kErrorFileName}) {
    ResolvedPath path = Resolve(name);
    if (path.error != 0 || !path.exists) continue;
    // The run opens each to add to it.
    const int opens = RunOpenCode(name, FileMode::kAppending);
    std::optional<HostStat> stat = files_.StatOf(path.host_path);
    if (opens != 0 && stat && stat->is_directory) {
      Problem(opens, path.host_path + " is a folder: VESTRA adds to a file of that name, so a " +
                         "night ends with " + std::to_string(opens) + "; remove it");
      continue;
    }
    own.emplace_back(path.host_path, opens);
  }
  for (const std::string& folder : {kFolder, kQueue, kProgress, kArchive, kRefused, kBackups}) {
    own.emplace_back(folder, 0);
  }
  own.emplace_back(kJournal, 0);
  own.emplace_back(kNightLog, 0);
  for (const auto& [path, opens] : own) {
    HostRights file = rights_.of(path);
    const int status =
        opens != 0 ? opens : (file.known && !file.may_write ? ErrorCodeOf(HostError::kDenied) : 0);
    if (status != 0) {
      Problem(status, path +
                          " may not be written by the user running (a run as another user may "
                          "have left it so): a night ends with " +
                          std::to_string(status) + "; give it to the night's user");
    }
  }
}

// The night posts its queue in the order of the names, the log it takes among them.
void Check::OrderSteps() {
  std::vector<PlanStep>& steps = plan_.steps;
  for (std::vector<PlanStep>* part : {&first_, &take_}) {
    steps.insert(steps.end(), part->begin(), part->end());
  }
  const std::string taken = taken_.empty() ? "" : taken_.front().queue_name;
  auto after = std::find_if(queued_.begin(), queued_.end(),
                            [&](const PlanStep& step) { return step.queue_name > taken; });
  steps.insert(steps.end(), queued_.begin(), after);
  steps.insert(steps.end(), taken_.begin(), taken_.end());
  steps.insert(steps.end(), after, queued_.end());
}

}  // namespace look_work

NightPlan PlanTheNight(const NightWords& words, Platform platform, const std::string& stamp,
                       std::string& findings) {
  CheckRights rights;
  look_work::Check check(words, std::move(platform), rights, findings, true, stamp);
  return check.PlanForTheNight();
}

CheckedPlan PlanOfTheCheck(const NightWords& words, Platform platform, const CheckRights& rights,
                           std::string& report) {
  look_work::Check check(words, std::move(platform), rights, report);
  const int status = check.Run();
  return CheckedPlan{status, check.plan()};
}

int RunCheck(const NightCommand& command, Platform platform, const CheckRights& rights,
             std::string& report) {
  if (!command.taken) {
    report += UsageText();
    return night_status::kUsage;
  }
  look_work::Check check(command.words, std::move(platform), rights, report);
  return check.Run();
}

int RunCheck(const std::vector<std::string>& args, Platform platform, const CheckRights& rights,
             std::string& report) {
  std::vector<std::string> command_line = {"--check"};
  command_line.insert(command_line.end(), args.begin(), args.end());
  return RunCheck(ParseNightCommand(command_line), std::move(platform), rights, report);
}

}  // namespace vestra
