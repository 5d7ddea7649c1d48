#include "nightly/plan/log_rules.h"

namespace vestra {

bool PostedBytesChanged(const Progress& progress, uint64_t size, uint64_t sum_before) {
  return size < progress.at || (progress.summed && sum_before != progress.sum);
}

bool Untouched(const Progress& progress) { return progress.at == 0 && progress.chunks == 0; }

namespace {

/// The tail is set aside once nothing can end it: no program holds the log, and no
/// chunk has posted past its last line end.
bool SetsTailAside(const Progress& progress, const LogShape& shape, bool held) {
  return !held && shape.Unfinished() && shape.records_end >= progress.at;
}

}  // namespace

uint64_t PostedEnd(const Progress& progress, const LogShape& shape, bool held) {
  return held || SetsTailAside(progress, shape, held) ? shape.records_end : shape.size;
}

QueuedLogRule RuleForQueuedLog(const Progress& progress, const LogShape& shape, bool held,
                               std::optional<uint64_t> twin_size) {
  using Kind = QueuedLogRule::Kind;
  QueuedLogRule rule;
  if (PostedBytesChanged(progress, shape.size, shape.sum_before)) {
    rule.kind = Kind::kStopChanged;
    return rule;
  }
  if (Untouched(progress) && shape.lf_alone) {
    rule.kind = Kind::kRefuseLf;
    return rule;
  }
  rule.set_tail_aside = SetsTailAside(progress, shape, held);
  rule.end = PostedEnd(progress, shape, held);
  rule.from = progress.at;
  if (Untouched(progress) && twin_size) {
    if (*twin_size == rule.end) {
      rule.kind = Kind::kRefuseTwin;
      return rule;
    }
    rule.from = *twin_size;
  }
  rule.stays_queued = held;
  return rule;
}

TakeRule RuleForBoardLog(const LogShape& shape, const std::optional<UnfinishedLog>& before,
                         const UnfinishedLog& seen) {
  if (!shape.Unfinished()) return TakeRule::kTake;
  return before == seen ? TakeRule::kTakeUnfinished : TakeRule::kLeave;
}

}  // namespace vestra
