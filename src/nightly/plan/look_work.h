#pragma once

// The look of a set-up as a night meets it, one class whose parts stand in the files
// beside it: the config and the drives (look_config.cpp), the queue and the logs
// (look_logs.cpp), the listings (look_listings.cpp); check.cpp holds its sequence and
// what it prints.

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "driver/command_line.h"
#include "driver/listing_locks.h"
#include "input/dir_list.h"
#include "input/transactions.h"
#include "nightly/command/night_settings.h"
#include "nightly/command/options.h"
#include "nightly/commit/commit.h"
#include "nightly/commit/journal.h"
#include "nightly/logs/check_log.h"
#include "nightly/logs/chunks.h"
#include "nightly/logs/log_identity.h"
#include "nightly/logs/log_look.h"
#include "nightly/logs/near_name.h"
#include "nightly/plan/check.h"
#include "nightly/plan/check_listings.h"
#include "nightly/plan/log_rules.h"
#include "nightly/plan/night_plan.h"
#include "nightly/store/night_files.h"
#include "nightly/store/night_names.h"
#include "nightly/store/night_paths.h"
#include "posting/pass_survey.h"
#include "posting/passes.h"
#include "posting/posting_driver.h"
#include "run/own_files.h"

namespace vestra::look_work {

using namespace night_path;

/// "1 chunk", "2 chunks".
inline std::string Counted(long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// Whether a file's lines end with a LF alone: it holds a LF and no CR at all, as a
/// Linux editor writes a file. Fed the file a piece at a time.
class LfAloneWatch {
 public:
  /// False once a CR is seen: the answer is no, whatever follows.
  bool See(std::string_view bytes) {
    if (bytes.find('\r') != std::string_view::npos) {
      cr_ = true;
      return false;
    }
    lf_ = lf_ || bytes.find('\n') != std::string_view::npos;
    return true;
  }
  bool LfAlone() const { return lf_ && !cr_; }

 private:
  bool lf_ = false;
  bool cr_ = false;
};

/// What the chunks of a log a night posts hold, which the look at the listings weighs.
struct LogToPost {
  std::string name;
  ChunkSurvey look;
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
  /// Its name in the queue, once the night has taken it.
  std::string queue_name;
};

class Check {
 public:
  Check(NightWords words, Platform platform, const CheckRights& rights, std::string& report,
        bool for_night = false, std::string stamp = "")
      : words_(std::move(words)),
        platform_(std::move(platform)),
        rights_(rights),
        report_(report),
        files_(platform_.files),
        for_night_(for_night),
        paths_(platform_.files, platform_.drives,
               std::vector<std::string>(kOwnNames.begin(), kOwnNames.end())),
        stamp_(stamp.empty() ? StampOf(platform_.clock.Now()) : std::move(stamp)) {}

  int Run();
  /// The look a night takes, holding its locks, before it changes anything: no lock is
  /// tried and no log or listing read whole.
  NightPlan PlanForTheNight();
  /// The plan the look made.
  const NightPlan& plan() const { return plan_; }

 private:
  ResolvedPath Resolve(std::string_view board_path) { return paths_.Resolve(board_path); }
  /// What the run raises opening board_path in mode, by the tests its channels make
  /// before they ask the host; 0 when the open goes on to the host. Looks, opens nothing.
  int RunOpenCode(std::string_view board_path, FileMode mode) {
    return OpenRules(platform_.files, paths_).OpenCode(board_path, mode);
  }
  /// What the run raises making a new name in the host folder: the channels' own test,
  /// else the host's refusal when the user running may not write there (rights); 0 when
  /// neither stops it.
  int NewNameCode(const std::string& folder, const HostRights& rights) {
    BoardPaths paths(platform_.files, platform_.drives, {});
    if (int code = OpenRules(platform_.files, paths).NewNameFolder(folder); code != 0) {
      return code;
    }
    return rights.known && !rights.may_write ? ErrorCodeOf(HostError::kDenied) : 0;
  }
  void Say(const std::string& line) { report_ += line + "\n"; }
  /// A problem ends a night with status; one the night settles itself (a log it
  /// refuses whole, say) is said as a problem but does not hold the night back.
  void Problem(int status, const std::string& line, bool night_settles = false,
               const std::string& file = "") {
    ++problems_;
    Say("problem: " + line + ".");
    plan_.findings.push_back(
        Finding{true, status, file.empty() ? about_ : file, "problem: " + line + "."});
    if (!night_settles && !plan_.stop) plan_.stop = PlanProblem{status, "problem: " + line + "."};
  }
  void Warning(const std::string& line, const std::string& file = "") {
    ++warnings_;
    Say("warning: " + line + ".");
    plan_.findings.push_back(
        Finding{false, 0, file.empty() ? about_ : file, "warning: " + line + "."});
  }
  /// A step of the night's: before it takes anything (first), with the queued logs, or
  /// with the board's log.
  void Step(std::vector<PlanStep>& where, PlanStep step) {
    if (step.queue_name.empty()) step.queue_name = queue_name_;
    where.push_back(std::move(step));
  }
  std::string QueueNameOf(const std::string& log_name);
  /// The night's steps in the night's order.
  void OrderSteps();
  /// A file the run reads that is not there: code is what its open raises.
  void NotFound(const std::string& what, const ResolvedPath& path, int code) {
    Problem(code, what + " is not found (" +
                      (path.error != 0 ? "error code " + std::to_string(path.error)
                                       : "no file " + path.host_path) +
                      "): a night ends with " + std::to_string(code));
  }

  std::optional<NightStopped> LookAtEverything();
  std::optional<int> LookAtLock();
  void LookAtWorkingFolder();
  void LookAtDrives(const std::vector<Text>& paths);
  std::vector<Text> LookAtConfig();
  std::vector<Text> ConfigWalk(const Text& config);
  void LookAtQueue();
  /// A log of the queue a night posts: where it is now, and how far it is posted.
  struct QueuedLog {
    std::string path;
    std::optional<Progress> progress;
  };
  std::map<std::string, QueuedLog> QueueAfter(const std::vector<FileStep>& finishing);
  void LookAtTransactionLog(const std::vector<Text>& listings);
  void LookAtLogBytes(const LogPlace& place, const std::string* bytes);
  void PostSteps(const LogPlace& place, uint64_t from, const ChunkSurvey& look,
                 std::vector<PlanStep>& steps);
  bool PostedBytesStand(const LogPlace& place);
  void SayChanged(const LogPlace& place);
  bool LookAtUnfinishedBoardLog(const LogPlace& place, const LogShape& shape);
  std::optional<ArchivedStart> TwinPostedBefore(const LogPlace& place, uint64_t end);
  void LookAtUnfinished(const LogPlace& place, const LogShape& shape, const QueuedLogRule& rule,
                        std::vector<PlanStep>& steps);
  void LookAtWriter(const Text& board_path, const std::string& file, std::vector<PlanStep>& steps);
  std::string TakenFile(const Text& board_path, const std::string& host_path);
  void LookAtListings(const std::vector<Text>& listings);
  bool LookAtListing(const Text& listing, std::set<std::pair<uint64_t, uint64_t>>& seen);
  void LookAtFolderRights(const std::string& folder, const std::string& what);
  void LookAtCopy(const Text& listing);
  void SurveyPasses(const Text& listing, const std::string& host_path, std::string bytes);
  void LookForFilesFoundByKey(const std::vector<Text>& listings);
  std::optional<std::string> ReadOrSay(const std::string& path, const std::string& what);
  bool OpensOrSay(const std::string& path, const std::string& what);
  std::optional<bool> LfAloneOrSay(const std::string& path, const std::string& what);
  void LfListing(const Text& listing, const std::string& host_path);
  void LookAtFolderLock(const std::string& folder, const Text& listing);

  NightWords words_;
  Platform platform_;
  const CheckRights& rights_;
  std::string& report_;
  NightFiles files_;
  /// The look of a night, which holds the locks and reads the logs and listings itself.
  bool for_night_ = false;
  /// The look changes nothing on the board: what one look-up finds of its folders holds
  /// for the next.
  BoardPaths paths_;
  /// The night's time, which the name of the log it takes begins with.
  std::string stamp_;
  /// The queue name of the log the look is at, which its steps carry.
  std::string queue_name_;
  NightPlan plan_;
  /// The file the look is at, which a finding names unless it names another.
  std::string about_;
  /// The steps as the look meets them: those before anything is taken, the queued
  /// logs', the board log's taking and its posting.
  std::vector<PlanStep> first_;
  std::vector<PlanStep> queued_;
  std::vector<PlanStep> take_;
  std::vector<PlanStep> taken_;
  int problems_ = 0;
  int warnings_ = 0;
  std::set<char> drives_said_;
  std::set<std::string> folders_locked_;
  std::set<std::string> folders_looked_at_;

  /// The logs a night posts, in its order.
  std::vector<LogToPost> to_post_;
  /// The queued logs the night posts to their end before it comes to the next one.
  std::vector<std::string> archived_by_then_;
  /// The archived logs the journal's steps put back into the queue.
  std::set<std::string> leaving_archive_;
  /// The files the logs post that the posting looks up by their names before the dot.
  FilesFoundByKey by_key_;
};

}  // namespace vestra::look_work
