#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nightly/store/byte_sum.h"

namespace vestra {

/// How far a queued log is posted: the byte where its next chunk begins, and the chunks
/// and records posted before it, and the sum of the bytes before it, which ties the place
/// to the log it was found in.
struct Progress {
  uint64_t at = 0;
  int chunks = 0;
  long records = 0;
  uint64_t sum = kSumOfNothing;
  /// False for a file written before progress kept a sum: the sum is not known.
  bool summed = true;
  friend bool operator==(const Progress&, const Progress&) = default;
};

/// One listing put in place: the copy staged beside it takes its name.
struct Replacement {
  std::string staged;
  std::string listing;
  friend bool operator==(const Replacement&, const Replacement&) = default;
};

/// The run log or the error file brought up to date: its first keep bytes stay as they
/// are, and the bytes the chunk's run wrote for it, staged in the night's folder, follow.
/// Cutting back to keep first makes the step one that can be done again.
struct Addition {
  std::string file;
  std::string staged;
  uint64_t keep = 0;
  friend bool operator==(const Addition&, const Addition&) = default;
};

/// What a chunk's install does, written to the disk before any listing is touched, so
/// that a night that finds it can finish the install: rename every staged copy that is
/// still there, bring the run log and the error file up to date, then mark the log as
/// posted to done. A restore does the same with the listings of a backup, and besides
/// removes own files that were not there before, puts logs back into the queue and marks
/// the log as posted only as far as done (not at all when done is nothing).
struct Journal {
  std::string log;
  Progress done;
  std::vector<Replacement> replacements;
  std::vector<Addition> additions;
  /// The install puts a backup back.
  bool restore = false;
  std::vector<std::string> removals;
  /// Logs moved from the archive back into the queue, and logs of the queue, whose
  /// progress goes (but log's).
  std::vector<std::string> requeued;
  /// The work moves the run log and the error file aside (replacements name them and
  /// where they go): no log is marked as posted.
  bool rotation = false;
  friend bool operator==(const Journal&, const Journal&) = default;
};

/// What a journal file turned out to be.
enum class JournalState {
  kWhole,
  /// Shorter than its own length says: its writing was cut short.
  kTorn,
  /// Not what was written: its checksum, its length or its fields do not match.
  kDamaged,
};

struct JournalRead {
  JournalState state = JournalState::kDamaged;
  /// The journal, when whole.
  Journal journal;
};

class FieldReader;

/// How far a log is posted, as fields of the night's small files (fields.h); the sum is
/// written once it is known, and read back where it stands.
void PutProgress(std::string& out, const Progress& progress);
Progress ReadProgress(FieldReader& reader);

/// The files as text: one field a line, each text given with its length first, and an
/// "end" line last. A journal begins with the length and the CRC-32 of what follows its
/// first three lines.
std::string EncodeProgress(const Progress& progress);
std::optional<Progress> DecodeProgress(std::string_view text);
std::string EncodeJournal(const Journal& journal);
/// Also reads the journals of the earlier version, which had no length, no checksum and
/// no additions (its runs appended to the run log and the error file themselves).
JournalRead DecodeJournal(std::string_view text);

}  // namespace vestra
