#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/rights.h"
#include "nightly/command/night_command.h"
#include "nightly/plan/night_plan.h"
#include "nightly/store/statuses.h"
#include "run/run_state.h"

namespace vestra {

/// The exit status of a check.
namespace check_status {
/// A night now would run clean and post every record.
constexpr int kClean = night_status::kDone;
/// Something would make a night fail, stall or leave records unposted.
constexpr int kFound = night_status::kFound;
}  // namespace check_status

/// How the check learns what the user it runs as may do (the host's own rights by
/// default; tests give their own).
struct CheckRights {
  std::function<HostRights(const std::string& host_path)> of = RightsOf;
};

/// The night's plan, made while it holds the working folder's lock and its listings'
/// folders: the check's look but for the locks, which the night holds, and without
/// reading a log or a listing whole. Adds the findings to findings. Its stop is the first
/// problem that stops the night; problems the night settles itself (a log it refuses
/// whole) are its steps.
/// stamp: the night's time, which names the log it takes.
NightPlan PlanTheNight(const NightWords& words, Platform platform, const std::string& stamp,
                       std::string& findings);

/// A check's status and the plan it printed.
struct CheckedPlan {
  int status = 0;
  NightPlan plan;
};

/// The check's whole look, said to report as --check says it, and the plan it makes.
CheckedPlan PlanOfTheCheck(const NightWords& words, Platform platform, const CheckRights& rights,
                           std::string& report);

/// Looks at everything a night over the command's words would need, from the working
/// folder, and changes nothing: no file is written, made, removed or renamed, and the
/// folder's lock is only tried. Adds one line per finding, then what a night would do
/// now, to report. Returns 0, 1, 2 (with the usage) for a command line the program does
/// not take, or the board's code when it cannot look at all.
int RunCheck(const NightCommand& command, Platform platform, const CheckRights& rights,
             std::string& report);

/// The check over the arguments after --check (the night's own: CONFIG-FILE
/// TRANSACTION-LOG [/U] [/NL]).
int RunCheck(const std::vector<std::string>& args, Platform platform, const CheckRights& rights,
             std::string& report);

}  // namespace vestra
