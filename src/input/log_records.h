#pragma once

#include <functional>
#include <string_view>

#include "textio/text.h"

namespace vestra {

/// The items of a transaction log record that the posting reads: eight items a record.
constexpr int kItemsPerRecord = 8;
constexpr int kKindItem = 1;
constexpr int kFileNameItem = 5;

/// The kinds of record that are posted; any other kind is read past.
inline constexpr std::string_view kUploadKind = "(U)";
inline constexpr std::string_view kDownloadKind = "(D)";

/// What the night and its look take from a record.
struct LogRecord {
  Text kind;
  Text file;
  bool upload() const { return kind == kUploadKind; }
  bool download() const { return kind == kDownloadKind; }
};

/// Reads the records of a log's bytes, eight items each, by the board's item rules
/// (ReadItemFrom), and gives each to on. False when a record ends before its eighth item,
/// where VESTRA's run stops with 62; the records before it have been given.
bool ReadLogRecords(std::string_view bytes, const std::function<void(const LogRecord&)>& on);

}  // namespace vestra
