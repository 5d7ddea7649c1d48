#include "nightly/logs/check_log.h"

#include <algorithm>
#include <set>

#include "input/log_records.h"
#include "nightly/logs/chunks.h"
#include "run/run_state.h"

namespace vestra {

namespace {

bool HoldsSmallLetter(const Text& name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

/// The summary lines a run makes of a chunk: one per upload, and one per file whose
/// first record is a download, and the records that name a file in small letters. False
/// when a record is cut short.
bool CountSummaryLines(std::string_view chunk, bool uploads_only, int& lines, ChunkSurvey& look) {
  std::set<Text> seen;
  lines = 0;
  return ReadLogRecords(chunk, [&](const LogRecord& record) {
    if (!record.upload() && !record.download()) return;
    if (HoldsSmallLetter(record.file) && look.small_letter_records++ == 0) {
      look.first_small_letter_name = record.file;
    }
    const bool first = seen.insert(record.file).second;
    if (record.upload() || (first && !uploads_only)) ++lines;
    if (record.upload() || !uploads_only) look.names.insert(record.file);
  });
}

}  // namespace

ChunkSurvey LookAtChunks(std::string_view log, size_t from, size_t end, bool uploads_only) {
  ChunkSurvey look;
  const size_t data_end = std::min(DataEnd(log), end);
  for (size_t at = from; at < data_end;) {
    const Chunk chunk = ChunkAt(log.substr(0, data_end), at);
    int lines = 0;
    const size_t chunk_end = std::min(chunk.end, data_end);
    if (!CountSummaryLines(log.substr(at, chunk_end - at), uploads_only, lines, look)) {
      look.cut_record = true;
    }
    ++look.chunks;
    look.records += chunk.records;
    look.last_chunk_records = chunk.records;
    look.most_summary_lines = std::max(look.most_summary_lines, lines);
    at = chunk.end;
  }
  return look;
}

}  // namespace vestra
