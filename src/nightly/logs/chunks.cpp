#include "nightly/logs/chunks.h"

#include <algorithm>

#include "input/log_records.h"
#include "run/run_state.h"
#include "textio/file_source.h"

namespace vestra {

namespace {

/// The log's data from one place on, read where it lies.
class LogSource : public ByteSource {
 public:
  explicit LogSource(std::string_view data) {
    SetWindow(data.data(), data.data() + data.size(), 0);
  }

 protected:
  bool More() override { return false; }
};

/// The log's bytes from begin to end (or to a Ctrl-Z before it), read from the file a
/// piece at a time as the reader goes. A file cut under the night ends its data where it
/// ends; a read that fails stops the night.
class LogFileSource : public FileSource {
 public:
  LogFileSource(const PieceReader& log, uint64_t begin, uint64_t end)
      : FileSource(log.file(), begin, end, {PieceReader::kPiece, PieceReader::kPiece}),
        path_(log.path()) {}

 protected:
  void ReadFailed(HostError err) override { NightFiles::Stop(err, "read", path_); }

 private:
  const std::string& path_;
};

/// The chunk a source over the log from begin on gives; end is where the last one ends.
Chunk ChunkOf(ByteSource& source, size_t begin, size_t end) {
  Chunk chunk{begin, end, 0};
  // The loop of the transaction table: the end test follows each record, so a record
  // cut short is one the run loads (and stops on), and the rest of the log is its.
  const bool whole =
      ReadLogRecords(source, kTransactionLimit, [&](const LogRecord&) { ++chunk.records; });
  if (!whole) {
    ++chunk.records;
    return chunk;
  }
  if (!source.AtEnd()) chunk.end = begin + static_cast<size_t>(source.Position());
  return chunk;
}

}  // namespace

size_t DataEnd(std::string_view log) {
  return std::min(log.find(static_cast<char>(kCtrlZ)), log.size());
}

Chunk ChunkAt(std::string_view log, size_t begin) {
  size_t data_end = DataEnd(log);
  if (begin >= data_end) return Chunk{begin, log.size(), 0};
  LogSource source(log.substr(begin, data_end - begin));
  return ChunkOf(source, begin, log.size());
}

Chunk ChunkAt(PieceReader& log, uint64_t begin, uint64_t end) {
  LogFileSource source(log, begin, end);
  return ChunkOf(source, static_cast<size_t>(begin), static_cast<size_t>(end));
}

}  // namespace vestra
