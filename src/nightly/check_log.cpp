#include "nightly/check_log.h"

#include <algorithm>
#include <set>

#include "input/item_reader.h"
#include "nightly/chunks.h"
#include "run/run_state.h"

namespace vestra {

namespace {

constexpr int kItemsPerRecord = 8;
constexpr int kKindItem = 1;
constexpr int kFileNameItem = 5;

/// A record cut short ends the look; nothing is shown.
class QuietTrap : public ErrorTrap {
 protected:
  void Report(int) override {}
};

bool HoldsSmallLetter(const Text& name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

/// The summary lines a run makes of a chunk: one per upload, and one per file whose
/// first record is a download, and the records that name a file in small letters. False
/// when a record is cut short.
bool CountSummaryLines(std::string_view chunk, bool uploads_only, int& lines, LogLook& look) {
  StringSource source{std::string(chunk)};
  QuietTrap trap;
  std::set<Text> seen;
  lines = 0;
  try {
    while (!source.AtEnd()) {
      Text kind;
      Text file;
      for (int item = 1; item <= kItemsPerRecord; ++item) {
        Text value = ReadItemFrom(source, trap);
        if (item == kKindItem) kind = std::move(value);
        if (item == kFileNameItem) file = std::move(value);
      }
      const bool upload = kind == "(U)";
      if ((upload || kind == "(D)") && HoldsSmallLetter(file)) {
        if (look.small_letter_records++ == 0) look.first_small_letter_name = file;
      }
      if (upload || kind == "(D)") {
        const bool first = seen.insert(file).second;
        if (upload || (first && !uploads_only)) ++lines;
      }
    }
  } catch (const RunEnded&) {
    return false;
  }
  return true;
}

}  // namespace

LogLook LookAtChunks(std::string_view log, size_t from, size_t end, bool uploads_only) {
  LogLook look;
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
    look.most_summary_lines = std::max(look.most_summary_lines, lines);
    at = chunk.end;
  }
  return look;
}

}  // namespace vestra
