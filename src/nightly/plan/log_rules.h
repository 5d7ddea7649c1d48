#pragma once

// What a night does with a log, decided in one place: the check's look forecasts by
// these rules and the night posts by them, so that the two cannot part.

#include <cstdint>
#include <optional>

#include "nightly/commit/journal.h"
#include "nightly/logs/log_look.h"

namespace vestra {

/// Whether a queued log no longer begins with the bytes posted from it already: it is
/// shorter than its mark, or its first bytes sum otherwise than the mark says. A mark
/// written before marks kept a sum is only held to the log's length.
bool PostedBytesChanged(const Progress& progress, uint64_t size, uint64_t sum_before);

/// What a night does with a queued log, in the order it does it.
struct QueuedLogRule {
  enum class Kind {
    /// It stops before it takes or posts anything (status 83).
    kStopChanged,
    /// Its lines end with a LF alone: refused whole (82).
    kRefuseLf,
    /// The same bytes as a log posted before: refused, not posted again.
    kRefuseTwin,
    /// Posted from `from` to `end` in chunks.
    kPost,
  };
  Kind kind = Kind::kPost;
  /// Its last record was never ended and nothing still writes it: the bytes after its
  /// last line end are set aside before it is posted (80).
  bool set_tail_aside = false;
  uint64_t from = 0;
  uint64_t end = 0;
  /// Another program holds it open: only its ended records are posted and it stays
  /// queued (86).
  bool stays_queued = false;
};

/// Whether a log posted from progress is untouched: no byte of it posted yet.
bool Untouched(const Progress& progress);

/// Where the bytes a night posts of the log end: its last line end while a program
/// holds it open or its last record is set aside, else its end. An archived twin is
/// looked for over that many bytes.
uint64_t PostedEnd(const Progress& progress, const LogShape& shape, bool held);

/// The rule for a queued log at progress whose bytes look so; twin_size is the size of
/// the longest log posted before that its first PostedEnd bytes begin with, looked for
/// only while it is untouched.
QueuedLogRule RuleForQueuedLog(const Progress& progress, const LogShape& shape, bool held,
                               std::optional<uint64_t> twin_size);

/// What a night does with the board's log.
enum class TakeRule {
  kTake,
  /// Taken though its last record has no line end: it has had none since the night
  /// before, so the board stopped in the middle of it; that record is set aside.
  kTakeUnfinished,
  /// Left in its place for one night: its last record has no line end yet.
  kLeave,
};

/// The rule for the board's log whose bytes look so (after the night's second look);
/// seen is the mark a night leaves of it, before the mark an earlier night left.
TakeRule RuleForBoardLog(const LogShape& shape, const std::optional<UnfinishedLog>& before,
                         const UnfinishedLog& seen);

}  // namespace vestra
