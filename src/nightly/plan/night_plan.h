#pragma once

// The plan of a night: what the look found, and what a night does, in its order. The
// check prints it, the preview and the night act on it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "textio/text.h"

namespace vestra {

/// A problem that stops a night before it changes anything: the status it ends with,
/// and the finding that names the file and the remedy.
struct PlanProblem {
  int status = 0;
  std::string finding;
};

/// One thing the look found, as the check says it.
struct Finding {
  /// A problem ends a night with status; a warning ends none.
  bool problem = true;
  int status = 0;
  /// The file it names, as the report names it.
  std::string file;
  /// The whole line, "problem: ..." or "warning: ...".
  std::string line;
};

/// One step of a night.
struct PlanStep {
  enum class Kind {
    /// Finish what an interrupted night or restore left in its journal.
    kFinishJournal,
    /// Take the board's log into the queue.
    kTakeLog,
    /// Refuse a log whole, or the same bytes as one posted before, to the refused logs.
    kRefuseLog,
    /// Set the bytes after a log's last line end aside, and post the records before.
    kSetAside,
    /// Post a log from a record on, in chunks.
    kPostLog,
    /// Leave a log where it is for a later night: the board's, or a queued one still held.
    kLeaveLog,
    /// Stop with a status.
    kStop,
  };
  Kind kind = Kind::kPostLog;
  /// The log, as the report names it.
  std::string log;
  /// The status the night ends with for this step; 0 for none.
  int status = 0;
  /// kPostLog: the byte its first chunk begins at, and what it posts from there.
  uint64_t from = 0;
  long records = 0;
  int chunks = 0;
  /// kStop: where, and what the night has done by then ("before it takes or posts
  /// anything" when it has done nothing).
  std::string at;
  std::string done;
  /// kTakeLog: the file taken (the one a link names), and the name the log goes by,
  /// which its queue name ends with.
  std::string path;
  std::string file_name;
  /// kTakeLog: the board path names a link, which stays in place.
  bool through_link = false;
  /// A log's steps: its name in the queue (once taken, for the board's log).
  std::string queue_name;

  static PlanStep Of(Kind kind, std::string log, int status = 0) {
    PlanStep step;
    step.kind = kind;
    step.log = std::move(log);
    step.status = status;
    return step;
  }
  static PlanStep Post(std::string log, uint64_t from, long records = 0, int chunks = 0) {
    PlanStep step = Of(Kind::kPostLog, std::move(log));
    step.from = from;
    step.records = records;
    step.chunks = chunks;
    return step;
  }
  static PlanStep Stop(std::string log, int status, std::string at, std::string done = "") {
    PlanStep step = Of(Kind::kStop, std::move(log), status);
    step.at = std::move(at);
    step.done = std::move(done);
    return step;
  }
};

struct NightPlan {
  std::vector<Finding> findings;
  std::vector<PlanStep> steps;
  /// The listings a night replaces when it posts a chunk.
  std::vector<Text> replaced;
  /// The first problem that stops the night before it changes anything.
  std::optional<PlanProblem> stop;

  /// The first step of kind; null when the plan has none.
  const PlanStep* Find(PlanStep::Kind kind) const;
  /// The names in the queue of the logs the night posts, refuses or leaves, in the order
  /// it comes to them.
  std::vector<std::string> QueueOrder() const;
  /// The status the night ends with: its stop, else the first step that stops it, else
  /// the first step that ends it with a status of its own (it still goes on), else 0.
  int Status() const;
  /// The night stops before it takes, posts or sets aside anything.
  bool ChangesNothing() const;
  /// The logs posted to their end, their chunks and records, before a step that stops.
  int LogsPosted() const;
  int ChunksPosted() const;
  long RecordsPosted() const;
  /// The listings a night replaces: none while it posts no chunk.
  long ListingsReplaced() const;
  /// The lines that say what a night would do, as the check closes with them.
  std::string Words() const;
};

}  // namespace vestra
