#include "nightly/chunks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "input/item_reader.h"
#include "run/run_state.h"

namespace vestra {

namespace {

constexpr int kItemsPerRecord = 8;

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
/// piece at a time as the reader goes.
class FileSource : public ByteSource {
 public:
  FileSource(PieceReader& log, uint64_t begin, uint64_t end) : log_(log), at_(begin), end_(end) {}

 protected:
  bool More() override {
    if (at_ >= end_) return false;
    const uint64_t keep = KeepFrom();
    const auto next_at = static_cast<size_t>(Position() - keep);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(keep - kept_position_));
    kept_position_ = keep;
    const size_t filled = bytes_.size();
    const auto wanted = static_cast<size_t>(std::min<uint64_t>(PieceReader::kPiece, end_ - at_));
    bytes_.resize(filled + wanted);
    size_t got = log_.ReadAt(at_, bytes_.data() + filled, wanted);
    // A file that ends before end has been cut under the night: its data end there.
    if (got < wanted) end_ = at_ + got;
    if (const void* mark = std::memchr(bytes_.data() + filled, kCtrlZ, got)) {
      got = static_cast<size_t>(static_cast<const char*>(mark) - (bytes_.data() + filled));
      end_ = at_;
    }
    at_ += got;
    bytes_.resize(filled + got);
    SetWindow(bytes_.data(), bytes_.data() + next_at, bytes_.data() + bytes_.size(),
              kept_position_);
    return got > 0;
  }

 private:
  PieceReader& log_;
  uint64_t at_;
  uint64_t end_;
  std::vector<char> bytes_;
  /// Where in the source bytes_ begins.
  uint64_t kept_position_ = 0;
};

/// A record cut short ends the reading; nothing is shown, VESTRA's run reports it.
class QuietTrap : public ErrorTrap {
 protected:
  void Report(int) override {}
};

/// The chunk a source over the log from begin on gives; end is where the last one ends.
Chunk ChunkOf(ByteSource& source, size_t begin, size_t end) {
  Chunk chunk{begin, end, 0};
  if (source.AtEnd()) return chunk;
  QuietTrap trap;
  // The loop of the transaction table: the end test follows each record.
  try {
    do {
      ++chunk.records;
      for (int item = 1; item <= kItemsPerRecord; ++item) ReadItemFrom(source, trap);
    } while (!source.AtEnd() && chunk.records != kTransactionLimit);
  } catch (const RunEnded&) {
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
  FileSource source(log, begin, end);
  return ChunkOf(source, static_cast<size_t>(begin), static_cast<size_t>(end));
}

}  // namespace vestra
