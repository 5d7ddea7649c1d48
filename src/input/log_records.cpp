#include "input/log_records.h"

#include "input/item_reader.h"
#include "textio/byte_source.h"
#include "textio/trap.h"

namespace vestra {

namespace {

/// A record cut short ends the reading; nothing is shown.
class QuietTrap : public ErrorTrap {
 protected:
  void Report(int) override {}
};

}  // namespace

bool ReadLogRecords(std::string_view bytes, const std::function<void(const LogRecord&)>& on) {
  StringSource source{std::string(bytes)};
  QuietTrap trap;
  try {
    while (!source.AtEnd()) {
      LogRecord record;
      for (int item = 1; item <= kItemsPerRecord; ++item) {
        Text value = ReadItemFrom(source, trap);
        if (item == kKindItem) record.kind = std::move(value);
        if (item == kFileNameItem) record.file = std::move(value);
      }
      on(record);
    }
  } catch (const RunEnded&) {
    return false;
  }
  return true;
}

}  // namespace vestra
