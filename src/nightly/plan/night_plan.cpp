#include "nightly/plan/night_plan.h"

#include <algorithm>

namespace vestra {

namespace {

using Kind = PlanStep::Kind;

std::string Counted(long count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// The step that stops the night, if one does.
const PlanStep* StopStep(const std::vector<PlanStep>& steps) {
  for (const PlanStep& step : steps) {
    if (step.kind == Kind::kStop) return &step;
  }
  return nullptr;
}

/// The posts a night makes before it stops or leaves a queued log held open: the logs
/// after that one wait with it.
template <typename Each>
void ForEachPost(const std::vector<PlanStep>& steps, Each each) {
  for (const PlanStep& step : steps) {
    if (step.kind == Kind::kStop) return;
    if (step.kind == Kind::kPostLog) each(step);
    if (step.kind == Kind::kLeaveLog && step.status != 0) return;
  }
}

}  // namespace

std::vector<std::string> NightPlan::QueueOrder() const {
  std::vector<std::string> names;
  for (const PlanStep& step : steps) {
    const bool of_a_log = step.kind == Kind::kRefuseLog || step.kind == Kind::kSetAside ||
                          step.kind == Kind::kPostLog || step.kind == Kind::kLeaveLog;
    if (!of_a_log || step.queue_name.empty()) continue;
    if (std::find(names.begin(), names.end(), step.queue_name) == names.end()) {
      names.push_back(step.queue_name);
    }
  }
  return names;
}

const PlanStep* NightPlan::Find(PlanStep::Kind kind) const {
  for (const PlanStep& step : steps) {
    if (step.kind == kind) return &step;
  }
  return nullptr;
}

int NightPlan::Status() const {
  if (stop) return stop->status;
  if (const PlanStep* stops = StopStep(steps)) return stops->status;
  for (const PlanStep& step : steps) {
    if (step.status != 0) return step.status;
  }
  return 0;
}

bool NightPlan::ChangesNothing() const {
  if (stop) return true;
  for (const PlanStep& step : steps) {
    if (step.kind == Kind::kStop) return step.done.empty();
    if (step.kind != Kind::kFinishJournal && step.kind != Kind::kLeaveLog) return false;
  }
  return false;
}

int NightPlan::LogsPosted() const {
  int logs = 0;
  ForEachPost(steps, [&](const PlanStep&) { ++logs; });
  return logs;
}

int NightPlan::ChunksPosted() const {
  int chunks = 0;
  ForEachPost(steps, [&](const PlanStep& step) { chunks += step.chunks; });
  return chunks;
}

long NightPlan::RecordsPosted() const {
  long records = 0;
  ForEachPost(steps, [&](const PlanStep& step) { records += step.records; });
  return records;
}

long NightPlan::ListingsReplaced() const {
  return ChunksPosted() > 0 ? static_cast<long>(replaced.size()) : 0;
}

std::string NightPlan::Words() const {
  if (stop) {
    return "A night now would stop with " + std::to_string(stop->status) +
           " before it changes anything.\n";
  }
  std::string words = "A night now would:\n";
  const PlanStep* stops = StopStep(steps);
  if (stops != nullptr && stops->done.empty()) {
    return words + "  stop with " + std::to_string(stops->status) + " at " + stops->at +
           ", before it takes or posts anything.\n";
  }
  std::string take = "take no new log";
  for (const PlanStep& step : steps) {
    if (step.kind == Kind::kTakeLog) take = "take " + step.log + " into the queue";
    if (step.kind == Kind::kLeaveLog && step.status == 0) {
      take = "leave " + step.log + " in its place for the next night";
    }
  }
  words += "  " + take + ";\n";
  words += "  post " + Counted(LogsPosted(), "log") + ", " + Counted(RecordsPosted(), "record") +
           " in " + Counted(ChunksPosted(), "chunk") +
           (stops == nullptr ? ""
                             : ", then stop with " + std::to_string(stops->status) + " at " +
                                   stops->at + " (" + stops->done + ")") +
           ";\n";
  std::string names;
  if (ListingsReplaced() > 0) {
    for (const Text& listing : replaced) names += (names.empty() ? ": " : ", ") + listing;
  }
  return words + "  replace " + Counted(ListingsReplaced(), "listing") + names + ".\n";
}

}  // namespace vestra
