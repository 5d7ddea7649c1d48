#include "input/transactions.h"

#include "input/item_reader.h"

namespace vestra {

namespace {

constexpr int kItemsPerRecord = 8;
constexpr int kKindItem = 1;
constexpr int kUserItem = 2;
constexpr int kFileNameItem = 5;

/// Items are read as one stream: a record takes the next eight whatever lines they
/// stand on. Only the kind, the user and the file name are kept.
void LoadRecord(RunState& state, TransactionRow& row) {
  for (int item = 1; item <= kItemsPerRecord; ++item) {
    Text value = ReadItem(state, kLogChannel);
    if (item == kKindItem) row[kKindColumn] = std::move(value);
    if (item == kUserItem) row[kUserColumn] = std::move(value);
    if (item == kFileNameItem) row[kFileNameColumn] = std::move(value);
  }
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
  int row = 1;
  do {
    LoadRecord(state, state.transaction_table[row]);
    ++row;
  } while (!state.channels.AtEnd(kLogChannel) && row != kTransactionLimit + 1);

  state.transaction_count = row - 1;
  if (row == kTransactionLimit + 1) state.status.ShowRecordLimit(kTransactionLimit);
}

}  // namespace vestra
