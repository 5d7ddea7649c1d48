#include "input/log_records.h"

#include <climits>

#include "input/item_reader.h"

namespace vestra {

namespace {

/// A record cut short ends the reading; nothing is shown.
class QuietTrap : public ErrorTrap {
 protected:
  void Report(int) override {}
};

}  // namespace

void ReadLogRecord(ByteSource& source, ErrorTrap& trap, LogRecord& record) {
  for (int item = 1; item <= kItemsPerRecord; ++item) {
    Text value = ReadItemFrom(source, trap);
    if (item == kKindItem) record.kind = std::move(value);
    if (item == kUserItem) record.user = std::move(value);
    if (item == kFileNameItem) record.file = std::move(value);
  }
}

bool ReadLogRecords(ByteSource& source, int most, const std::function<void(const LogRecord&)>& on) {
  QuietTrap trap;
  LogRecord record;
  try {
    for (int read = 0; read < most && !source.AtEnd(); ++read) {
      ReadLogRecord(source, trap, record);
      on(record);
    }
  } catch (const RunEnded&) {
    return false;
  }
  return true;
}

bool ReadLogRecords(std::string_view bytes, const std::function<void(const LogRecord&)>& on) {
  StringSource source{std::string(bytes)};
  return ReadLogRecords(source, INT_MAX, on);
}

}  // namespace vestra
