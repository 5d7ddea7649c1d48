#pragma once

#include <set>
#include <string>

#include "nightly/commit/journal.h"
#include "nightly/commit/transaction.h"
#include "nightly/store/night_files.h"

namespace vestra {

// The one way the night, the restore and the rotation of the run logs change the board's
// files: what is about to change is first on the disk whole, as the journal, then done,
// then the journal goes. Stopped anywhere between, the work is finished by the next
// night from the journal (FinishJournal), and done again it gives the same files.

/// Waits until the folders where the work's new files were staged hold their names on
/// the disk, writes the journal to the disk whole, then does it. A failure ends the
/// night (NightStopped), leaving the journal for the next night when it was written.
void Commit(NightFiles& files, const Journal& journal, const std::set<std::string>& staged_in);

/// Does what a whole journal says, then removes it: renames every staged file that is
/// still there, brings the run log and the error file up to date, removes what it names,
/// and marks the log as posted to done (a restore: puts its logs back into the queue).
void FinishJournal(NightFiles& files, const Journal& journal);

/// The plain file steps that finishing journal does, in their order: what a night that
/// finds it will have changed before it goes on.
std::vector<FileStep> StepsOf(const Journal& journal);

/// What a journal found by a night is about, for its report: "the install of chunk 2 of
/// LOG", "the restore", "the move of the run logs".
std::string WorkOf(const Journal& journal);

}  // namespace vestra
