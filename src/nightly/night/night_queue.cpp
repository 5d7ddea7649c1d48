// The queue: each queued log is posted chunk by chunk, then archived, or refused or left.

#include "nightly/night/night_work.h"

namespace vestra::night_work {

// The logs the plan names, in its order, as far as they are in the queue: the board's
// log stays in its place when it is not ready to be taken.
void Night::PostQueue() {
  std::vector<std::string> queued;
  for (const std::string& name : plan_.QueueOrder()) {
    if (files_.Exists(JoinPath(kQueue, name))) queued.push_back(name);
  }
  for (size_t at = 0; at < queued.size(); ++at) {
    if (!PostLog(queued[at], at + 1 == queued.size())) break;
  }
  // The queue is gone through: a log left for a later night is that night's work.
  backups_.Close();
  if (log_trouble_) throw *log_trouble_;
}

/// False when the log must wait for a later night, and the logs after it with it. What
/// is done with it is the plan's rule for a queued log, applied to the log as it stands
/// once no other program writes it.
bool Night::PostLog(const std::string& name, bool last) {
  using Kind = QueuedLogRule::Kind;
  const std::string path = JoinPath(kQueue, name);
  Progress progress = ProgressOf(name);
  bool looked_for_twin = false;
  for (;;) {
    const bool held = StillHeldOpen(name, path);
    PieceReader log(files_, path);
    LogShape shape = LookAtLog(log, progress.at);
    QueuedLogRule rule = RuleForQueuedLog(progress, shape, held, std::nullopt);
    if (rule.kind == Kind::kStopChanged) StopChanged(name, progress);
    progress.sum = shape.sum_before;
    progress.summed = true;
    if (rule.kind == Kind::kRefuseLf) {
      RefuseLfLog(name, path);
      return true;
    }
    if (rule.set_tail_aside) {
      SetTailAside(name, log, shape);
      continue;
    }
    if (Untouched(progress) && !looked_for_twin) {
      looked_for_twin = true;
      if (std::optional<ArchivedStart> twin = ArchivedTwin(files_, kArchive, log, rule.end)) {
        rule = RuleForQueuedLog(progress, shape, held, twin->size);
        if (rule.kind == Kind::kRefuseTwin) {
          RefuseTwin(name, path, *twin);
          return true;
        }
        progress = Progress{twin->size, 0, 0, twin->sum};
        Say(name + ": begins with the whole of " + twin->path + ", posted before; posted from " +
            "where that log ends, byte " + std::to_string(twin->size) + ".");
      }
    }
    // While another program may still write, only ended records are posted.
    const uint64_t end = std::min(shape.data_end, rule.end);
    while (progress.at < end) {
      const Chunk chunk = ChunkAt(log, progress.at, rule.end);
      PostChunk(name, log, chunk, progress, last && chunk.end >= end);
    }
    if (rule.stays_queued) {
      LeaveStillOpen(name, progress);
      return false;
    }
    // Grown while it was posted: what was added is posted before it is archived.
    std::optional<HostStat> now = files_.StatOf(path);
    if (!now || now->size == shape.size) break;
  }
  Archive(name, progress);
  return true;
}

/// A log that is all of a log posted before is refused, not posted again.
void Night::RefuseTwin(const std::string& name, const std::string& path,
                       const ArchivedStart& twin) {
  files_.Rename(path, JoinPath(kRefused, name));
  files_.SyncFolder(kRefused);
  files_.SyncFolder(kQueue);
  Say(name + ": the same bytes as " + twin.path + ", posted before; not posted again (kept in " +
      kRefused + ").");
}

void Night::LeaveStillOpen(const std::string& name, const Progress& progress) {
  Say(name + ": another program still has it open; posted up to byte " +
      std::to_string(progress.at) + ", it stays in the queue.");
  Trouble(night_status::kLogStillOpen,
          name +
              " is still open in another program (the board may hold its log open); "
              "what it adds is posted by a later night");
}

/// Waits until no other program has the queued log open, for writer_wait at most: true
/// when one still has. Where the host cannot tell, a size that stands still is taken for
/// a writer that has let go.
bool Night::StillHeldOpen(const std::string& name, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  bool waited = false;
  for (;;) {
    HeldOpen held = files_.HeldOpenElsewhere(path);
    if (held == HeldOpen::kNo) break;
    if (held == HeldOpen::kCannotTell && SizeStandsStill(path)) break;
    if (std::chrono::steady_clock::now() - start >= settings_.writer_wait) return true;
    if (held == HeldOpen::kYes) {
      PauseFor(std::min<std::chrono::milliseconds>(std::chrono::milliseconds(100),
                                                   settings_.writer_wait));
    }
    waited = true;
  }
  if (waited) Say(name + ": another program had it open; the night waited until it let go.");
  return false;
}

bool Night::SizeStandsStill(const std::string& path) {
  auto size = [&] {
    std::optional<HostStat> stat = files_.StatOf(path);
    return stat ? stat->size : 0;
  };
  uint64_t before = size();
  PauseFor(settings_.look_again);
  return size() == before;
}

void Night::RefuseLfLog(const std::string& name, const std::string& path) {
  files_.Rename(path, JoinPath(kRefused, name));
  files_.SyncFolder(kRefused);
  files_.SyncFolder(kQueue);
  Say(name +
      ": its lines end with a LF alone, not with CR LF as the board writes them (a "
      "transfer in text mode leaves a file so); nothing of it is posted, it is kept in " +
      kRefused + ". Convert its line ends to CR LF and put it back in " + kQueue + ".");
  Trouble(night_status::kLfLineEnds,
          name + " has LF line ends; it was refused whole to " + kRefused);
}

/// Nothing can end the record any more: the records before it are posted and the rest
/// is kept beside the refused logs, copied there before the log is cut.
void Night::SetTailAside(const std::string& name, PieceReader& log, const LogShape& shape) {
  const std::string aside = JoinPath(kRefused, name + ".unfinished-record");
  files_.CopyDurable(log.handle(), log.path(), shape.records_end, shape.size - shape.records_end,
                     aside);
  files_.SyncFolder(kRefused);
  files_.CutDurable(log.path(), shape.records_end);
  Say(name + ": its last record was never ended; the records before it are posted, and its " +
      std::to_string(shape.size - shape.records_end) +
      " bytes after the last line end are set "
      "aside as " +
      aside + ".");
  Trouble(night_status::kUnfinishedRecord,
          "the last record of " + name + " was never ended; it is set aside as " + aside);
}

void Night::Trouble(int code, const std::string& message) {
  if (!log_trouble_) log_trouble_ = NightStopped{code, message};
}

Progress Night::ProgressOf(const std::string& name) {
  std::string path = JoinPath(kProgress, name);
  if (!files_.Exists(path)) return Progress{};
  std::optional<Progress> progress = DecodeProgress(files_.Read(path));
  if (!progress) {
    throw NightStopped{code::kDeviceIoError, "cannot read how far " + name + " is posted (" + path +
                                                 "); it is left as it is"};
  }
  return *progress;
}

void Night::Archive(const std::string& name, const Progress& progress) {
  files_.Rename(JoinPath(kQueue, name), JoinPath(kArchive, name));
  files_.SyncFolder(kArchive);
  files_.SyncFolder(kQueue);
  if (files_.Exists(JoinPath(kProgress, name))) files_.Remove(JoinPath(kProgress, name));
  ++logs_posted_;
  Say(name + ": posted to its end, " + Counted(progress.records, "record") + " in " +
      Counted(progress.chunks, "chunk") + "; archived in " + kArchive + ".");
}

}  // namespace vestra::night_work
