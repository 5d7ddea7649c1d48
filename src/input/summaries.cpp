#include "input/summaries.h"

#include <functional>
#include <string_view>
#include <vector>

#include "input/log_records.h"
#include "input/transactions.h"

namespace vestra {

namespace {

/// What a counted download's Kind becomes, so that it is counted once only.
constexpr char kCounted = ' ';
constexpr const char* kUploadPart = ", U/L ";
constexpr const char* kDownloadPart = ", D/L ";

/// The table as the download counting scans it: for each row a key that is 0 once the
/// row is no download waiting to be counted, and otherwise a hash of its file name, so
/// that the scan passes over most rows without comparing texts. Equal keys are still
/// confirmed by comparing the names.
class DownloadScan {
 public:
  DownloadScan(std::vector<TransactionRow>& table, int last)
      : table_(table), last_(last), keys_(last + 1, 0) {
    for (int row = 1; row <= last; ++row) {
      if (table[row][kKindColumn] == kDownloadKind) keys_[row] = KeyOf(row);
    }
  }

  bool Pending(int row) const { return keys_[row] != 0; }

  /// Counts the downloads of row first's file from that row to the last one and marks
  /// each as counted. Every download of a file stands at or after the file's first
  /// record, so the line of that record carries all of them.
  int CountDownloads(int first) {
    const Text& file_name = table_[first][kFileNameColumn];
    const size_t key = KeyOf(first);
    size_t* keys = keys_.data();
    int count = 0;
    for (int row = first; row <= last_; ++row) {
      if (keys[row] == key && table_[row][kFileNameColumn] == file_name) {
        ++count;
        keys[row] = 0;
        table_[row][kKindColumn].assign(1, kCounted);
      }
    }
    return count;
  }

 private:
  size_t KeyOf(int row) const {
    return std::hash<std::string_view>()(table_[row][kFileNameColumn]) | 1;
  }

  std::vector<TransactionRow>& table_;
  int last_;
  std::vector<size_t> keys_;
};

}  // namespace

bool CreateWorkFile(RunState& state) {
  Channels& channels = state.channels;
  long passed_over = state.trap.passed_over();
  // Opening for appending first makes sure there is a file to delete.
  channels.OpenFile(kWorkFileName, kWorkChannel, FileMode::kAppending);
  const bool created = channels.IsOpen(kWorkChannel);
  channels.CloseFile(kWorkChannel);
  // When that was denied there may be no file: the delete then fails with the step
  // before it, and must not report the transaction log missing.
  if (created || channels.Exists(kWorkFileName)) channels.DeleteFile(kWorkFileName);
  channels.OpenFile(kWorkFileName, kWorkChannel, FileMode::kAppending);
  return created && state.trap.passed_over() == passed_over;
}

void WriteSummaries(RunState& state) {
  state.status.ShowRecordFrame(state.transaction_path, state.transaction_count);
  const int last = state.transaction_count;
  DownloadScan scan(state.transaction_table, last);
  for (int record = 1; record <= last; ++record) {
    state.status.ShowRecord(record);
    const TransactionRow& row = state.transaction_table[record];
    if (row[kKindColumn] == kUploadKind) {
      Text line = row[kFileNameColumn] + kUploadPart + row[kUserColumn];
      if (!state.uploads_only) {
        int count = scan.CountDownloads(record);
        if (count > 0) line += kDownloadPart + NumberText(count);
      }
      state.channels.WriteLine(kWorkChannel, line);
    } else if (scan.Pending(record) && !state.uploads_only) {
      int count = scan.CountDownloads(record);
      state.channels.WriteLine(kWorkChannel,
                               row[kFileNameColumn] + kDownloadPart + NumberText(count));
    }
  }
}

void ProcessTransactions(RunState& state) {
  state.channels.OpenFile(state.transaction_path, kLogChannel, FileMode::kReading);
  const bool fresh = CreateWorkFile(state);
  LoadTransactions(state);
  WriteSummaries(state);
  // A work file this run could not make fresh may still hold an earlier run's lines,
  // and posting would read them back as if they were this run's.
  if (!fresh) state.trap.EndWith(code::kBadFileNumber);
  state.channels.CloseFile(kLogChannel);
  state.channels.CloseFile(kWorkChannel);
}

}  // namespace vestra
