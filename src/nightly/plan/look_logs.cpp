// The look at the queue and at the transaction log, as a night would take and post them.

#include "nightly/plan/look_work.h"

namespace vestra::look_work {

void Check::LookAtQueue() {
  if (!files_.Exists(kFolder)) return;
  // A night finishes the journal before it posts: the queue it posts and how far each
  // log is posted are what the journal's steps leave (the chunk an interrupted install
  // commits, the logs a restore puts back).
  std::vector<FileStep> finishing;
  if (files_.Exists(kJournal)) {
    JournalRead read = DecodeJournal(files_.Read(kJournal));
    if (read.state != JournalState::kWhole) {
      Problem(code::kDeviceIoError,
              kJournal + (read.state == JournalState::kTorn ? " is cut short" : " is damaged") +
                  ": a night stops with " + std::to_string(code::kDeviceIoError) +
                  " before anything else; see the manual, A DAMAGED "
                  "JOURNAL",
              true, kJournal);
      // The night finds it so once it holds its locks, and stops there.
      Step(first_, PlanStep::Stop(kJournal, code::kDeviceIoError, kJournal));
    } else {
      Step(first_, PlanStep::Of(PlanStep::Kind::kFinishJournal, kJournal));
      Say("An interrupted night left " + kJournal + ": a night first finishes " +
          WorkOf(read.journal) + ".");
      finishing = StepsOf(read.journal);
    }
  }
  for (const auto& [name, queued] : QueueAfter(finishing)) {
    const std::optional<Progress>& progress = queued.progress;
    if (!progress) continue;
    Say("Queued: " + name +
        (progress->at == 0 ? ", not posted yet."
                           : ", posted to chunk " + std::to_string(progress->chunks) + " (" +
                                 Counted(progress->records, "record") + ")."));
    const LogPlace place{JoinPath(kQueue, name), queued.path, *progress, true, name};
    if (for_night_) {
      LookAtLogBytes(place, nullptr);
    } else {
      const std::string bytes = files_.Read(place.path);
      LookAtLogBytes(place, &bytes);
    }
  }
}

/// The queue once the journal's steps are done: each log, where it is now and how far it
/// is posted (nullopt for one whose mark cannot be read, which is said).
std::map<std::string, Check::QueuedLog> Check::QueueAfter(const std::vector<FileStep>& finishing) {
  std::map<std::string, std::string> queue;
  if (files_.Exists(kQueue)) {
    for (const std::string& name : files_.List(kQueue)) queue[name] = JoinPath(kQueue, name);
  }
  // What the steps write of the marks, or remove.
  std::map<std::string, std::string> marks;
  for (const FileStep& step : finishing) {
    const bool renames =
        step.kind == FileStep::Kind::kRenameIfPresent || step.kind == FileStep::Kind::kMoveIfFree;
    if (renames && FolderOf(step.to) == kQueue && files_.Exists(step.path)) {
      queue[NameOf(step.to)] = step.path;
      if (FolderOf(step.path) == kArchive) leaving_archive_.insert(step.path);
    }
    if (FolderOf(step.path) != kProgress) continue;
    if (step.kind == FileStep::Kind::kWriteSmall) marks[NameOf(step.path)] = step.bytes;
    if (step.kind == FileStep::Kind::kRemoveIfPresent) marks[NameOf(step.path)] = "";
  }
  std::map<std::string, QueuedLog> after;
  for (const auto& [name, path] : queue) {
    const std::string progress_path = JoinPath(kProgress, name);
    auto written = marks.find(name);
    std::optional<std::string> mark;
    if (written != marks.end()) {
      if (!written->second.empty()) mark = written->second;
    } else if (files_.Exists(progress_path)) {
      mark = files_.Read(progress_path);
    }
    std::optional<Progress> progress = mark ? DecodeProgress(*mark) : Progress{};
    if (!progress) {
      Problem(code::kDeviceIoError,
              progress_path + " cannot be read: a night stops with " +
                  std::to_string(code::kDeviceIoError) + " at " + name + "; see the manual",
              false, progress_path);
    }
    after[name] = QueuedLog{path, progress};
  }
  return after;
}

void Check::LookAtTransactionLog(const std::vector<Text>& listings) {
  const Text& board_path = words_.log;
  about_ = board_path;
  ResolvedPath log = Resolve(board_path);
  if (log.error != 0) {
    Problem(log.error, "the folder of the transaction log " + board_path +
                           " is not found (error code " + std::to_string(log.error) +
                           "): a night ends with " + std::to_string(log.error) +
                           "; check the path and the drive settings");
    return;
  }
  std::optional<HostStat> stat;
  if (log.exists) stat = files_.StatOf(log.host_path);
  std::optional<std::string> near;
  if (!stat && !log.exists) near = NearNameIn(files_.host(), log.parent, NameOf(log.host_path));
  if (near) {
    // Never taken from this path, the log is most likely the near name: every night
    // would post nothing.
    const std::string finding = NearNameWords(board_path, *near) +
                                ": a night posts nothing new; if that is the board's log, name it";
    if (TakenBefore(files_.host(), {kQueue, kArchive, kRefused}, NameOf(log.host_path))) {
      Warning(finding);
    } else {
      Problem(code::kFileNotFound, finding + " (no log was ever taken from " + board_path +
                                       "); a night ends with " +
                                       std::to_string(code::kFileNotFound));
    }
    return;
  }
  if (!stat && !log.exists &&
      TakenBefore(files_.host(), {kQueue, kArchive, kRefused}, NameOf(log.host_path))) {
    // After every night that took the log: nothing to mend, the board has not written again.
    Say("  No transaction log at " + board_path + " now: an earlier night took it from " +
        log.host_path + "; a night posts nothing new until the board writes it again.");
    return;
  }
  if (!stat) {
    Warning(log.exists ? "no transaction log at " + board_path + ": " + log.host_path +
                             " is a link that names no file: a night posts nothing new; point "
                             "the link at the board's log"
                       : "no transaction log at " + board_path + " (" + log.host_path +
                             "), while its folder is there: a night posts nothing new; if the "
                             "board writes its log elsewhere, name that path");
    return;
  }
  HostRights rights = rights_.of(log.host_path);
  // The run reads the log by the same open, once the night has taken it.
  const int opens = RunOpenCode(board_path, FileMode::kReading);
  if (opens != 0 || (rights.known && !rights.plain_file)) {
    // Neither a file nor a folder, a pipe say, is refused as a folder is.
    const int status = opens != 0 ? opens : code::kAccessDenied;
    Problem(status, "the transaction log " + board_path + " (" + log.host_path +
                        ") is not a file: a night ends with " + std::to_string(status) +
                        "; name the file itself");
    return;
  }
  const std::string file = TakenFile(board_path, log.host_path);
  if (std::optional<Text> board_file =
          BoardFileTheLogIs(platform_, file, words_.config, listings)) {
    Problem(code::kFileAlreadyOpen,
            LogIsBoardFileMessage(board_path, *board_file, *board_file == words_.config) +
                "; a night ends with " + std::to_string(code::kFileAlreadyOpen),
            false, board_path);
    Step(first_, PlanStep::Stop(board_path, code::kFileAlreadyOpen, board_path));
    return;
  }
  LookAtFolderRights(FolderOf(file),
                     "the transaction log's folder (the night takes the log out of it)");
  std::optional<HostStat> here = files_.StatOf(std::string(kWorkingFolder));
  if (here && stat->identity.volume != here->identity.volume) {
    Problem(code::kAccessDenied,
            "the transaction log " + board_path +
                " is on another file system than the working "
                "folder: the night takes it by a rename, which cannot cross, and ends with " +
                std::to_string(code::kAccessDenied) +
                "; run the night from a folder on the log's file system");
  }
  PlanStep take = PlanStep::Of(PlanStep::Kind::kTakeLog, board_path);
  take.path = file;
  take.file_name = NameOf(log.host_path);
  take.through_link = file != log.host_path;
  take.queue_name = QueueNameOf(take.file_name);
  const std::string queue_name = take.queue_name;
  Step(take_, std::move(take));
  const LogPlace place{board_path, file, Progress{}, false, queue_name};
  if (for_night_) {
    if (OpensOrSay(file, "the transaction log " + board_path)) LookAtLogBytes(place, nullptr);
    return;
  }
  std::optional<std::string> bytes = ReadOrSay(file, "the transaction log " + board_path);
  if (bytes) LookAtLogBytes(place, &*bytes);
}

/// The night's time, then a number one above that of any name of the same time, then the
/// log's name: never the name of a log queued, archived or refused before.
std::string Check::QueueNameOf(const std::string& log_name) {
  std::vector<std::string> taken;
  for (const std::string& folder : {kQueue, kArchive, kRefused}) {
    if (!files_.Exists(folder)) continue;
    for (std::string& name : files_.List(folder)) taken.push_back(std::move(name));
  }
  return NextNumbered(taken, stamp_) + "-" + log_name;
}

/// A log kept through a link is taken as the file the link names; the link stays.
std::string Check::TakenFile(const Text& board_path, const std::string& host_path) {
  HostStat name_stat;
  if (files_.host().StatLink(host_path, &name_stat) != HostError::kNone || !name_stat.is_link) {
    Say("Transaction log " + board_path + ": " + host_path + ".");
    return host_path;
  }
  std::string file = files_.RealPath(host_path);
  Say("Transaction log " + board_path + ": " + host_path + ", a link to " + file +
      ": a night takes that file and leaves the link in place.");
  return file;
}

/// Without the bytes (a night's look), only that the log opens: nothing its bytes hold
/// stops a night, which reads them itself and posts them by the same rules.
void Check::LookAtLogBytes(const LogPlace& place, const std::string* bytes) {
  using Kind = PlanStep::Kind;
  const std::string& name = place.name;
  about_ = name;
  queue_name_ = place.queue_name;
  // The steps of the logs after it carry their own names.
  struct Forget {
    std::string& name;
    ~Forget() { name.clear(); }
  } forget{queue_name_};
  const Progress& progress = place.progress;
  std::vector<PlanStep>& steps = place.queued ? queued_ : taken_;
  if (bytes == nullptr) {
    // Only the bytes posted already are read: whether they are still the log's is the
    // one thing that stops a night before it takes anything.
    if (PostedBytesStand(place)) {
      Step(steps, PlanStep::Post(name, progress.at));
    } else {
      SayChanged(place);
    }
    return;
  }
  LogShape shape;
  {
    PieceReader reader(files_, place.path);
    shape = LookAtLog(reader, progress.at);
  }
  const bool held = files_.HeldOpenElsewhere(place.path) == HeldOpen::kYes;
  if (!place.queued && shape.Unfinished() && !LookAtUnfinishedBoardLog(place, shape)) return;
  QueuedLogRule rule = RuleForQueuedLog(progress, shape, held, std::nullopt);
  if (rule.kind == QueuedLogRule::Kind::kStopChanged) {
    SayChanged(place);
    return;
  }
  if (rule.kind == QueuedLogRule::Kind::kRefuseLf) {
    Problem(
        night_status::kLfLineEnds,
        name +
            ": its lines end with a LF alone, not with CR LF as the board writes them (a "
            "transfer in text mode leaves a file so): a night posts none of it, refuses it "
            "whole to " +
            kRefused + " and ends with " + std::to_string(night_status::kLfLineEnds) +
            "; convert its line ends to CR LF" +
            (place.queued ? "" : " before the night (once refused, put it back in " + kQueue + ")"),
        true, name);
    Step(steps, PlanStep::Of(Kind::kRefuseLog, name, night_status::kLfLineEnds));
    return;
  }
  if (shape.Unfinished()) LookAtUnfinished(place, shape, rule, steps);
  if (Untouched(progress)) {
    std::optional<ArchivedStart> twin = TwinPostedBefore(place, rule.end);
    if (twin) rule = RuleForQueuedLog(progress, shape, held, twin->size);
    if (rule.kind == QueuedLogRule::Kind::kRefuseTwin) {
      Warning(name + ": the same bytes as " + twin->path +
                  ", posted before: a night does not post it again and keeps it in " + kRefused,
              name);
      Step(steps, PlanStep::Of(Kind::kRefuseLog, name));
      return;
    }
    if (twin) {
      Say("  " + name + ": begins with the whole of " + twin->path +
          ", posted before; a night posts it from where that log ends, byte " +
          std::to_string(twin->size) + ".");
    }
  }
  LogToPost log{name, LookAtChunks(*bytes, static_cast<size_t>(rule.from),
                                   static_cast<size_t>(rule.end), words_.UploadsOnly())};
  const ChunkSurvey& look = log.look;
  Say("  " + name + ": " + Counted(look.records, "record") + " to post, in " +
      Counted(look.chunks, "chunk") + ".");
  PostSteps(place, rule.from, look, steps);
  if (look.small_letter_records > 0) {
    const bool one = look.small_letter_records == 1;
    Warning(name + ": " + Counted(look.small_letter_records, "record") +
                (one ? " names" : " name") + " a file in small letters (the first " +
                look.first_small_letter_name + "): the posting compares the bytes of a name " +
                "with the listings', so " + (one ? "its counts" : "their counts") +
                " "
                "go to VESTRA.ERR as not found every night; have the board write names in "
                "capitals",
            name);
  }
  LookAtWriter(name, place.path, steps);
  // Posted to its end, it is in the archive by the time the night comes to the logs
  // after it.
  if (!look.cut_record && !held) archived_by_then_.push_back(place.path);
  to_post_.push_back(std::move(log));
}

/// The longest log posted before that the log's first end bytes are: one archived, or a
/// queued log the night posts to its end before this one, named as it will be archived.
std::optional<ArchivedStart> Check::TwinPostedBefore(const LogPlace& place, uint64_t end) {
  std::vector<std::string> posted;
  if (files_.Exists(kArchive)) {
    for (const std::string& name : files_.List(kArchive)) {
      if (!leaving_archive_.contains(JoinPath(kArchive, name))) {
        posted.push_back(JoinPath(kArchive, name));
      }
    }
  }
  posted.insert(posted.end(), archived_by_then_.begin(), archived_by_then_.end());
  PieceReader reader(files_, place.path);
  std::optional<ArchivedStart> twin = TwinAmong(files_, posted, reader, end);
  if (twin) twin->path = JoinPath(kArchive, NameOf(twin->path));
  return twin;
}

/// The bytes a queued log has posted already are still its first: the night posts on.
bool Check::PostedBytesStand(const LogPlace& place) {
  const Progress& progress = place.progress;
  PieceReader log(files_, place.path);
  std::optional<HostStat> stat = files_.StatOf(place.path);
  const uint64_t size = stat ? stat->size : 0;
  const bool summed = progress.summed && size >= progress.at;
  return !PostedBytesChanged(progress, size,
                             summed ? log.SumOf(kSumOfNothing, 0, progress.at) : progress.sum);
}

/// A queued log that no longer begins with the bytes posted from it stops the night
/// before it takes or posts anything.
void Check::SayChanged(const LogPlace& place) {
  const std::string& name = place.name;
  const Progress& progress = place.progress;
  Problem(night_status::kQueuedLogChanged,
          name + " no longer begins with the " + std::to_string(progress.at) +
              " bytes posted from it already: a night stops with " +
              std::to_string(night_status::kQueuedLogChanged) +
              " before it takes or posts "
              "anything. " +
              ChangedLogRemedy(JoinPath(kProgress, NameOf(place.path))),
          true, name);
  PlanStep stop = PlanStep::Stop(name, night_status::kQueuedLogChanged, name);
  stop.from = progress.at;
  stop.records = progress.records;
  Step(first_, std::move(stop));
}

/// A record cut short ends the run of its chunk, the last: the chunks before it are
/// posted, and that chunk's run has emptied outfile.dat and the night has removed the
/// listings' old copies before it stops.
void Check::PostSteps(const LogPlace& place, uint64_t from, const ChunkSurvey& look,
                      std::vector<PlanStep>& steps) {
  if (!look.cut_record) {
    Step(steps, PlanStep::Post(place.name, from, look.records, look.chunks));
    return;
  }
  Problem(code::kInputPastEnd,
          place.name +
              ": a record ends before its eighth item: VESTRA stops there, and a night ends "
              "with " +
              std::to_string(code::kInputPastEnd) +
              " once it has posted the chunks before it; the log waits in the queue until it "
              "is mended",
          true, place.name);
  Step(steps,
       PlanStep::Post(place.name, from, look.records - look.last_chunk_records, look.chunks - 1));
  Step(steps, PlanStep::Stop(place.name, code::kInputPastEnd,
                             "chunk " + std::to_string(look.chunks) + " of " + place.name,
                             "its run empties outfile.dat, and the listings' copies are "
                             "removed, first"));
}

/// The board's log whose last record has no line end: false when a night leaves it in
/// its place for the next night.
bool Check::LookAtUnfinishedBoardLog(const LogPlace& place, const LogShape& shape) {
  std::optional<UnfinishedLog> before;
  if (files_.Exists(kUnfinished)) before = DecodeUnfinished(files_.Read(kUnfinished));
  if (RuleForBoardLog(shape, before, UnfinishedLog{place.path, shape.size, shape.sum}) !=
      TakeRule::kLeave) {
    return true;
  }
  Warning(place.name +
              ": its last record has no line end yet (the board may be writing it): a night "
              "looks again after a few seconds and, while it stays so, leaves the log in its "
              "place for the next night, which takes it and sets that record aside if it is "
              "still the same",
          place.name);
  take_.assign(1, PlanStep::Of(PlanStep::Kind::kLeaveLog, place.name));
  return false;
}

/// A log whose last record has no line end, which a night posts: while another program
/// has it open, only the records before it; else it sets the rest aside first.
void Check::LookAtUnfinished(const LogPlace& place, const LogShape& shape,
                             const QueuedLogRule& rule, std::vector<PlanStep>& steps) {
  if (rule.stays_queued) {
    Say("  " + place.name + ": its last record has no line end; while another program has " +
        "it open, a night posts only the records before it.");
    return;
  }
  if (!rule.set_tail_aside) return;
  const std::string tail =
      std::to_string(shape.size - shape.records_end) + " bytes after its last line end";
  const std::string aside = ": a night posts the records before it, sets the " + tail +
                            " aside in " + kRefused + " and ends with " +
                            std::to_string(night_status::kUnfinishedRecord) +
                            "; end the record with CR LF before the night if "
                            "it should count";
  // The night settles it itself and ends with the status forecast: said as a problem,
  // the night is not held back by it.
  Problem(night_status::kUnfinishedRecord,
          place.queued
              ? place.name + ": its last record has no line end" + aside
              : place.name +
                    ": its last record has had no line end since the night "
                    "before (" +
                    kUnfinished + " says so), so the board stopped in the middle of it" + aside,
          true, place.name);
  Step(steps, PlanStep::Of(PlanStep::Kind::kSetAside, place.name, night_status::kUnfinishedRecord));
}

/// A board may hold its log open between records: the night waits for it to let go,
/// and ends with a status of its own while it does not. Said as a problem the night
/// settles itself: it still posts what is ended, and a later night the rest.
void Check::LookAtWriter(const std::string& name, const std::string& file,
                         std::vector<PlanStep>& steps) {
  if (files_.HeldOpenElsewhere(file) != HeldOpen::kYes) return;
  const auto wait = std::chrono::duration_cast<std::chrono::seconds>(NightSettings{}.writer_wait);
  Problem(night_status::kLogStillOpen,
          name +
              ": another program has it open now (the board may hold its log open): a night "
              "waits up to " +
              Counted(static_cast<long>(wait.count()), "second") +
              " for it to let go, posts only the records ended by then, keeps the log queued "
              "and ends with " +
              std::to_string(night_status::kLogStillOpen) +
              " while it stays open; end the program that holds it before the night",
          true, name);
  Step(steps, PlanStep::Of(PlanStep::Kind::kLeaveLog, name, night_status::kLogStillOpen));
}

}  // namespace vestra::look_work
