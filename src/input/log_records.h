#pragma once

#include <functional>
#include <string_view>

#include "textio/byte_source.h"
#include "textio/text.h"
#include "textio/trap.h"

namespace vestra {

/// The items of a transaction log record that the posting reads: eight items a record.
constexpr int kItemsPerRecord = 8;
constexpr int kKindItem = 1;
constexpr int kUserItem = 2;
constexpr int kFileNameItem = 5;

/// The kinds of record that are posted; any other kind is read past.
inline constexpr std::string_view kUploadKind = "(U)";
inline constexpr std::string_view kDownloadKind = "(D)";

/// What the run, the night and its look take from a record.
struct LogRecord {
  Text kind;
  Text user;
  Text file;
  bool upload() const { return kind == kUploadKind; }
  bool download() const { return kind == kDownloadKind; }
};

/// Reads the next record of the log from source into record: eight items, whatever lines
/// they stand on, by the board's item rules (ReadItemFrom). A record that ends before its
/// eighth item raises 62 to trap, which ends the reading.
void ReadLogRecord(ByteSource& source, ErrorTrap& trap, LogRecord& record);

/// Reads the records of source, up to most of them, and gives each to on: the reading
/// ends at the data's end, after the most-th record, or at a record that ends before its
/// eighth item, where VESTRA's run stops with 62 and this gives false.
bool ReadLogRecords(ByteSource& source, int most, const std::function<void(const LogRecord&)>& on);

/// Reads the records of a log's bytes and gives each to on. False when a record ends
/// before its eighth item, where VESTRA's run stops with 62; the records before it have
/// been given.
bool ReadLogRecords(std::string_view bytes, const std::function<void(const LogRecord&)>& on);

}  // namespace vestra
