// Recovery: what an interrupted night or restore left in its journal is finished first.

#include "nightly/night/night_work.h"

namespace vestra::night_work {

// A journal is only ever in place whole; one still being written is dropped, and its
// chunk is posted again from the start. A restore puts back everything a damaged journal
// may have been about: its own journal takes the damaged one's place.
void Night::Recover(bool restoring) {
  const std::string unfinished = kJournal + NightFiles::kBesideSuffix;
  if (files_.Exists(unfinished)) files_.Remove(unfinished);
  if (files_.Exists(kJournal)) {
    JournalRead read = DecodeJournal(files_.Read(kJournal));
    if (read.state != JournalState::kWhole && restoring) {
      Say("The journal " + kJournal + " is damaged; the restore puts back all it was about.");
    } else {
      if (read.state != JournalState::kWhole) RefuseJournal(read.state);
      Say("Finishing " + WorkOf(read.journal) + " that an interrupted " +
          (read.journal.restore ? "run" : "night") + " left.");
      const Journal& journal = read.journal;
      const bool chunk = !journal.restore && !journal.rotation;
      // The chunk the journal commits is posted by this night: it counts in its totals.
      const Progress before = chunk ? ProgressOf(journal.log) : Progress{};
      const ErrorRecords added = chunk ? CountErrorRecords(journal.additions) : ErrorRecords{};
      FinishInstall(journal);
      if (journal.restore) {
        for (const std::string& staged : {kRestoreRunLog, kRestoreErrors}) {
          if (files_.Exists(staged)) files_.Remove(staged);
        }
      }
      if (chunk && before.chunks < journal.done.chunks) {
        ++chunks_posted_;
        records_posted_ += journal.done.records - before.records;
        AddErrorRecords(added);
      }
    }
  }
  for (const std::string& name : files_.List(kProgress)) {
    if (!files_.Exists(JoinPath(kQueue, name))) files_.Remove(JoinPath(kProgress, name));
  }
}

// A journal reaches its place only once it is on the disk whole, so one that is not
// whole was damaged there: which of its listings are in place cannot be told from it.
void Night::RefuseJournal(JournalState state) {
  throw NightStopped{
      code::kDeviceIoError,
      "the journal " + kJournal + " is " +
          (state == JournalState::kTorn ? "cut short" : "damaged (its checksum does not match)") +
          ": the night cannot tell which listings of the install under way are in place; it "
          "is left as it is, and nothing was changed (see vestra-nightly(1), A DAMAGED JOURNAL)"};
}

void Night::FinishInstall(const Journal& journal) {
  FinishJournal(files_, journal);
  if (journal.rotation) return;
  for (const Replacement& replacement : journal.replacements) {
    replaced_.insert(replacement.listing);
  }
}

}  // namespace vestra::night_work
