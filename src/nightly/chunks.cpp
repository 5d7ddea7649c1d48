#include "nightly/chunks.h"

#include <algorithm>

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

/// A record cut short ends the reading; nothing is shown, VESTRA's run reports it.
class QuietTrap : public ErrorTrap {
 protected:
  void Report(int) override {}
};

}  // namespace

size_t DataEnd(std::string_view log) {
  return std::min(log.find(static_cast<char>(kCtrlZ)), log.size());
}

Chunk ChunkAt(std::string_view log, size_t begin) {
  size_t data_end = DataEnd(log);
  Chunk chunk{begin, log.size(), 0};
  if (begin >= data_end) return chunk;
  LogSource source(log.substr(begin, data_end - begin));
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

}  // namespace vestra
