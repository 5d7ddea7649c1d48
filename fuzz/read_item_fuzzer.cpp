// LoadTransactions over a fuzzed transaction log on a channel, against the items that
// ReadItem gives from the same bytes in memory.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "input/item_reader.h"
#include "input/transactions.h"

using namespace vestra;
using namespace vestra::fuzzing;

namespace {

constexpr size_t kItemsPerRecord = 8;

/// The items of the log as one stream, up to the end of the data or the limit.
std::vector<Text> ItemsOf(const std::string& bytes, size_t limit) {
  StringSource source(bytes);
  SilentTrap trap;
  std::vector<Text> items;
  try {
    while (items.size() < limit) items.push_back(ReadItemFrom(source, trap));
  } catch (const RunEnded& end) {
    Require(end.code == code::kInputPastEnd, "items end only at the end of the data");
    Require(source.AtEnd(), "an item ends the run only where nothing but blanks is left");
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string bytes = InputText(data + 2, size - 2);
  MemoryPlatform platform;
  platform.files().set_read_limit(data[0] + 1u);
  platform.files().AddFile("/board/download.txt", bytes);
  auto state = std::make_unique<RunState>(platform.platform());
  state->uploads_switch = (data[1] & 1) != 0 ? "/u" : "/UP";

  int ended = 0;
  try {
    state->channels.OpenFile("download.txt", 1, FileMode::kReading);
    LoadTransactions(*state);
  } catch (const RunEnded& end) {
    ended = end.code;
  }
  Require(state->uploads_only == ((data[1] & 1) != 0), "the uploads switch is read exactly");
  const std::vector<Text> items = ItemsOf(bytes, kItemsPerRecord * kTransactionLimit);
  if (ended != 0) {
    Require(ended == code::kInputPastEnd, "loading ends only with input past end");
    Require(items.size() < kItemsPerRecord * kTransactionLimit,
            "a log that ran out held fewer than the records the table takes");
    return 0;
  }
  const int count = state->transaction_count;
  Require(count >= 1 && count <= kTransactionLimit, "the count lies within the table");
  Require(items.size() >= kItemsPerRecord * static_cast<size_t>(count),
          "every loaded record had eight items");
  for (int row = 1; row <= count; ++row) {
    const TransactionRow& loaded = state->transaction_table[static_cast<size_t>(row)];
    const size_t first = kItemsPerRecord * static_cast<size_t>(row - 1);
    Require(loaded[kKindColumn] == items[first], "Kind is item 1");
    Require(loaded[kUserColumn] == items[first + 1], "User is item 2");
    Require(loaded[kFileNameColumn] == items[first + 4], "FileName is item 5");
  }
  return 0;
}
