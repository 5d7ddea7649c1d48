#include "input/transactions.h"

#include "input/log_records.h"

namespace vestra {

namespace {

/// Items are read as one stream: a record takes the next eight whatever lines they
/// stand on. Only the kind, the user and the file name are kept.
void LoadRecord(RunState& state, LogRecord& record, TransactionRow& row) {
  ReadLogRecord(state.channels.Source(kLogChannel, code::kInputPastEnd), state.trap, record);
  row[kKindColumn] = std::move(record.kind);
  row[kUserColumn] = std::move(record.user);
  row[kFileNameColumn] = std::move(record.file);
}

}  // namespace

bool IsUploadsSwitch(const Text& word) {
  return CompareText(word, "/u") == 0 || CompareText(word, "/U") == 0;
}

void LoadTransactions(RunState& state) {
  state.transaction_table.assign(kTransactionRows, TransactionRow{});
  state.status.ShowLoading();
  state.uploads_only = IsUploadsSwitch(state.uploads_switch);

  // The end test follows each record, so the first record is always read; records
  // after the limit are never read at all.
  LogRecord record;
  int row = 1;
  do {
    LoadRecord(state, record, state.transaction_table[row]);
    ++row;
  } while (!state.channels.AtEnd(kLogChannel) && row != kTransactionLimit + 1);

  state.transaction_count = row - 1;
  if (row == kTransactionLimit + 1) state.status.ShowRecordLimit(kTransactionLimit);
}

}  // namespace vestra
