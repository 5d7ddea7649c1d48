// Taking the log: the board's log moves into the queue by one rename, once it is ready.

#include "nightly/night/night_work.h"

namespace vestra::night_work {

// The plan has looked at the log under the night's locks: one it may not take (a
// folder, a file of the board, one on another file system) has stopped the night
// already. What is left is the doing.
void Night::TakeLog() {
  const Text& board_path = words_.log;
  const PlanStep* take = plan_.Find(PlanStep::Kind::kTakeLog);
  if (take == nullptr) {
    SayNoNewLog(board_path);
    return;
  }
  if (!ReadyToTake(take->path, board_path)) return;
  const std::string& name = take->queue_name;
  files_.Rename(take->path, JoinPath(kQueue, name));
  files_.SyncFolder(kQueue);
  files_.SyncFolder(FolderOf(take->path));
  ForgetUnfinished();
  Say("Took " + board_path + " into the queue as " + name +
      (take->through_link ? " (the file its link names; the link stays in place)." : "."));
}

/// No log to take: the mark of an unfinished one is let go, and a name near the one the
/// board path gives is said.
void Night::SayNoNewLog(const Text& board_path) {
  ResolvedPath log = Resolve(board_path);
  if (log.error == code::kAccessDenied) {
    throw NightStopped{log.error, "cannot look into the folder of the transaction log " +
                                      board_path + ": access denied"};
  }
  if (log.error != 0) {
    throw NightStopped{log.error, "cannot find the folder of the transaction log " + board_path};
  }
  if (!log.exists) RefuseUnreadableFolder(log.parent, board_path);
  ForgetUnfinished();
  std::optional<std::string> near;
  if (!log.exists) near = NearNameIn(files_.host(), log.parent, NameOf(log.host_path));
  Say(near ? "No new transaction log: " + NearNameWords(board_path, *near) +
                 "; if that is the board's log, name it."
           : "No new transaction log at " + board_path + ".");
}

// Before anything is taken or posted: a place in a log that was changed since is no
// place in it at all. The plan has looked at each queued log's posted bytes.
void Night::StopAtAChangedLog() {
  for (const PlanStep& step : plan_.steps) {
    if (step.kind != PlanStep::Kind::kStop || step.status != night_status::kQueuedLogChanged) {
      continue;
    }
    Progress progress;
    progress.at = step.from;
    progress.records = step.records;
    StopChanged(step.queue_name, progress);
  }
}

void Night::StopChanged(const std::string& name, const Progress& progress) {
  throw NightStopped{night_status::kQueuedLogChanged,
                     JoinPath(kQueue, name) + " no longer begins with the " +
                         std::to_string(progress.at) + " bytes whose " +
                         Counted(progress.records, "record") +
                         " are posted already; nothing was changed. " +
                         ChangedLogRemedy(JoinPath(kProgress, name))};
}

// A folder that may not be listed hides a log whose name is spelt otherwise than the
// board path spells it: that is no proof that there is no log.
void Night::RefuseUnreadableFolder(const std::string& folder, const Text& board_path) {
  if (files_.host().NamesIgnoreCase()) return;
  std::vector<std::string> names;
  HostError error = files_.host().ListDirectory(folder, &names);
  if (error == HostError::kNone || error == HostError::kMissing) return;
  throw NightStopped{ErrorCodeOf(error), "cannot read the folder " + folder +
                                             " of the transaction log " + board_path + ": " +
                                             std::string(HostErrorWords(error))};
}

/// A log whose last record has no line end is looked at again after a while; one that
/// still has none stays in place for one night, and is taken the night after if it is
/// then the same, since the board has stopped in the middle of that record.
bool Night::ReadyToTake(const std::string& log, const Text& board_path) {
  auto look = [&] {
    PieceReader reader(files_, log);
    return LookAtLog(reader, 0);
  };
  LogShape shape = look();
  if (shape.Unfinished()) {
    PauseFor(settings_.look_again);
    shape = look();
  }
  if (!shape.Unfinished()) return true;
  UnfinishedLog seen{log, shape.size, shape.sum};
  std::optional<UnfinishedLog> before;
  if (files_.Exists(kUnfinished)) before = DecodeUnfinished(files_.Read(kUnfinished));
  if (RuleForBoardLog(shape, before, seen) == TakeRule::kTakeUnfinished) {
    Say(board_path +
        ": its last record has had no line end since the night before; the log is taken, "
        "and what follows its last line end is set aside.");
    return true;
  }
  files_.ReplaceDurable(kUnfinished, EncodeUnfinished(seen));
  Say(board_path +
      ": its last record has no line end yet (the board may still be writing it); the log "
      "stays in its place for the next night.");
  return false;
}

void Night::ForgetUnfinished() {
  if (files_.Exists(kUnfinished)) files_.Remove(kUnfinished);
}

}  // namespace vestra::night_work
