#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nightly/byte_sum.h"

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

/// What a chunk's install does, written to the disk before any listing is touched, so
/// that a night that finds it can finish the install: rename every staged copy that is
/// still there, then mark the log as posted to done.
struct Journal {
  std::string log;
  Progress done;
  std::vector<Replacement> replacements;
  friend bool operator==(const Journal&, const Journal&) = default;
};

/// The files as text: one field a line, each text given with its length first, so any
/// byte of a path comes back as it was, and an "end" line last.
std::string EncodeProgress(const Progress& progress);
std::optional<Progress> DecodeProgress(std::string_view text);
std::string EncodeJournal(const Journal& journal);
/// nullopt for anything that is not a whole journal.
std::optional<Journal> DecodeJournal(std::string_view text);

}  // namespace vestra
