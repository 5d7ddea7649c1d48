#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nightly/store/byte_sum.h"
#include "nightly/store/night_files.h"

namespace vestra {

/// What one pass over a transaction log's bytes finds, read a piece at a time.
struct LogShape {
  uint64_t size = 0;
  /// Where the data end: the first Ctrl-Z, or the end of the file.
  uint64_t data_end = 0;
  /// Where the ended records end: after the last line end (CR or LF) of the data; 0 when
  /// the data hold none.
  uint64_t records_end = 0;
  /// Some line of the data ends with an LF that follows no CR (NULs between do not
  /// count), as a transfer in text mode leaves a file.
  bool lf_alone = false;
  /// The sum of the bytes before the place asked for, and of all the bytes.
  uint64_t sum_before = kSumOfNothing;
  uint64_t sum = kSumOfNothing;

  /// The last record has no line end yet.
  bool Unfinished() const { return records_end < data_end; }
};

/// Looks over the whole log; sum_before is taken of its first before bytes (all of them
/// when it is shorter).
LogShape LookAtLog(PieceReader& log, uint64_t before);

/// A posted log that a log begins with, and the sum of its bytes.
struct ArchivedStart {
  std::string path;
  uint64_t size = 0;
  uint64_t sum = kSumOfNothing;
};

/// The longest log in folder (the posted logs) that the first size bytes of log begin
/// with; its size is size when the log is that posted log over again.
std::optional<ArchivedStart> ArchivedTwin(NightFiles& files, const std::string& folder,
                                          PieceReader& log, uint64_t size);
/// The same among the logs at paths.
std::optional<ArchivedStart> TwinAmong(NightFiles& files, const std::vector<std::string>& paths,
                                       PieceReader& log, uint64_t size);

/// What a sysop does about a queued log that no longer begins with the bytes posted from
/// it already, whose progress is kept at progress_path.
std::string ChangedLogRemedy(const std::string& progress_path);

/// A log left in its place because its last record had no line end: the next night that
/// finds it the same knows the board stopped in the middle of that record.
struct UnfinishedLog {
  std::string path;
  uint64_t size = 0;
  uint64_t sum = 0;
  friend bool operator==(const UnfinishedLog&, const UnfinishedLog&) = default;
};

std::string EncodeUnfinished(const UnfinishedLog& log);
/// nullopt for anything that is not a whole mark.
std::optional<UnfinishedLog> DecodeUnfinished(std::string_view text);

/// Waits; a wait of 0 returns at once.
void PauseFor(std::chrono::milliseconds wait);

}  // namespace vestra
