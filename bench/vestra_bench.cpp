// Micro-benchmarks of what a run does for every listing line and every summary line:
// ReadLine, ReadItem, the summary lines of a full table, MakeEntryKey with FindEntry,
// and one whole pass (ReadPass, PostPass, WritePass). The files live in a scratch folder
// under the temp folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/posix_host_files.h"
#include "host/terminal.h"
#include "input/item_reader.h"
#include "input/summaries.h"
#include "posting/entry_key.h"
#include "posting/entry_search.h"
#include "posting/passes.h"
#include "run/run_state.h"
#include "support/captured_display.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;

const std::string kContinuation(31, ' ');

/// The clock stands still: the benchmarks time no dates.
class StillClock : public Clock {
 public:
  ClockReading Now() override { return ClockReading{1989, 7, 8, 21, 30, 5, 0}; }
};

/// A scratch folder, the working directory while it lives (the run log and the error
/// file go there), as drive C: and a run state over it, with stdout left alone.
class Board {
 public:
  Board() {
    std::string pattern = (fs::temp_directory_path() / "vestra-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    folder_ = mkdtemp(name.data());
    fs::create_directories(folder_ / "c");
    old_folder_ = fs::current_path();
    fs::current_path(folder_);
    std::string drive = (folder_ / "c").string();
    state_ = std::make_unique<RunState>(
        Platform{files_, clock_, display_, [drive](char) { return std::optional(drive); }});
  }
  ~Board() {
    state_.reset();
    std::error_code ignored;
    fs::current_path(old_folder_, ignored);
    fs::remove_all(folder_, ignored);
  }
  RunState& state() { return *state_; }

  /// Writes the bytes to c:\name.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / "c" / name, std::ios::binary) << bytes;
  }

 private:
  fs::path folder_;
  fs::path old_folder_;
  PosixHostFiles files_;
  StillClock clock_;
  CapturedDisplay display_;
  std::unique_ptr<RunState> state_;
};

/// The name of entry i of a sorted listing: F0000001.ZIP and on.
std::string EntryName(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "F%07d", i);
  return name;
}

/// Lines of a listing as the board writes them: a header, then entries with one to
/// three further description lines, some with a note.
std::vector<std::string> ListingLines(int entries) {
  std::vector<std::string> lines = {"                       Games and Amusements",
                                    std::string(72, '-')};
  for (int i = 1; i <= entries; ++i) {
    lines.push_back(EntryName(i) + ".ZIP   112345  06-12-89  A game of skill and luck, EGA");
    for (int more = 0; more < i % 3; ++more) {
      lines.push_back(kContinuation + "| Two players, a demo, shareware");
    }
    if (i % 4 == 0) lines.push_back(kContinuation + "| U/L - ANN SMITH, D/L  4");
  }
  return lines;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

/// Summary lines for every stride-th entry, and as many for files in no listing.
std::vector<std::string> Summaries(int count, int stride) {
  std::vector<std::string> summaries;
  for (int i = 1; i <= count; ++i) {
    summaries.push_back(i % 2 == 0 ? EntryName(i * stride) + ".ZIP, U/L BEN JONES, D/L  2"
                                   : "NEW" + std::to_string(i) + ".ZIP, D/L  1");
  }
  return summaries;
}

void BM_ReadLine(benchmark::State& run) {
  Board board;
  const std::string bytes = CrLf(ListingLines(20000));
  board.Write("dir1", bytes);
  Channels& channels = board.state().channels;
  Text line;
  int64_t lines = 0;
  for (auto _ : run) {
    channels.OpenFile("c:\\dir1", kListingChannel, FileMode::kReading);
    while (!channels.AtEnd(kListingChannel)) {
      channels.ReadLineInto(kListingChannel, line);
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
    channels.CloseFile(kListingChannel);
  }
  run.SetItemsProcessed(lines);
  run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) *
                        static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

void BM_ReadItem(benchmark::State& run) {
  Board board;
  std::string log;
  for (int i = 1; i <= 20000; ++i) {
    log += (i % 3 == 0 ? "(U),ANN SMITH," : "(D),BEN JONES,") + std::string("07-05-89,10:01,") +
           EntryName(i) + ".ZIP,12345,2400,OK\r\n";
  }
  board.Write("download.txt", log);
  RunState& state = board.state();
  int64_t items = 0;
  for (auto _ : run) {
    state.channels.OpenFile("c:\\download.txt", 1, FileMode::kReading);
    while (!state.channels.AtEnd(1)) {
      Text item = ReadItem(state, 1);
      benchmark::DoNotOptimize(item.data());
      ++items;
    }
    state.channels.CloseFile(1);
  }
  run.SetItemsProcessed(items);
}
BENCHMARK(BM_ReadItem)->Unit(benchmark::kMillisecond);

// The summary lines of a full table of 500 downloads of different files, the download
// scan's longest: every row is a file of its own, looked for in every row after it.
void BM_WriteSummaries(benchmark::State& run) {
  Board board;
  RunState& state = board.state();
  state.transaction_path = "download.txt";
  state.transaction_count = kTransactionLimit;
  for (auto _ : run) {
    run.PauseTiming();
    state.channels.CloseFile(kWorkChannel);
    CreateWorkFile(state);
    state.transaction_table.assign(kTransactionRows, TransactionRow{});
    for (int row = 1; row <= kTransactionLimit; ++row) {
      state.transaction_table[row][kKindColumn] = "(D)";
      state.transaction_table[row][kFileNameColumn] = EntryName(row) + ".ZIP";
    }
    run.ResumeTiming();
    WriteSummaries(state);
  }
  state.channels.CloseAll();
  run.SetItemsProcessed(static_cast<int64_t>(run.iterations()) * kTransactionLimit);
}
BENCHMARK(BM_WriteSummaries)->Unit(benchmark::kMicrosecond);

// One pass of 100 kept lines and every summary looked up in it, as the plain algorithm
// does it; Arg is the number of summary lines.
void BM_MakeEntryKeyFindEntry(benchmark::State& run) {
  std::vector<Text> pass = {Text()};
  std::vector<std::string> lines = ListingLines(60);
  for (size_t i = 2; i < lines.size() && pass.size() <= 100; ++i) pass.push_back(lines[i]);
  const int line_count = static_cast<int>(pass.size()) - 1;
  const std::vector<std::string> summaries = Summaries(static_cast<int>(run.range(0)), 1);
  for (auto _ : run) {
    for (const auto& summary : summaries) {
      EntryFind find = FindEntry(MakeEntryKey(summary), pass, line_count);
      benchmark::DoNotOptimize(find);
    }
  }
  run.SetItemsProcessed(static_cast<int64_t>(run.iterations()) *
                        static_cast<int64_t>(summaries.size()));
}
BENCHMARK(BM_MakeEntryKeyFindEntry)->Arg(1)->Arg(500);

// ReadPass, PostPass and WritePass, one pass per iteration over a long listing with 500
// summary lines, as PostListings runs them (the summary index kept for the run).
void BM_WholePass(benchmark::State& run) {
  Board board;
  board.Write("dir1", CrLf(ListingLines(100000)));
  RunState& state = board.state();
  state.no_log = true;
  const std::vector<std::string> summaries = Summaries(500, 97);
  for (size_t i = 0; i < summaries.size(); ++i) state.summary_list[i + 1] = summaries[i];
  state.summary_total = static_cast<int>(summaries.size());
  const SummaryIndex index(state.summary_list, state.summary_total);
  Channels& channels = state.channels;
  const OutputListing output = OutputListingOf("c:\\dir1");

  ListingReader reader;
  int pass_number = 0;
  int64_t lines = 0;
  for (auto _ : run) {
    if (pass_number == 0 || channels.AtEnd(kListingChannel)) {
      run.PauseTiming();
      channels.CloseFile(kListingChannel);
      channels.OpenFile("c:\\dir1", kListingChannel, FileMode::kReading);
      reader = ListingReader{};
      pass_number = 0;
      run.ResumeTiming();
    }
    ++pass_number;
    const PassCandidates candidates = ReadPass(state, reader, index);
    PostPass(state, candidates, "c:\\dir1");
    WritePass(state, "c:\\dir1", output, pass_number);
    lines += state.line_count;
  }
  channels.CloseAll();
  run.SetItemsProcessed(lines);
}
BENCHMARK(BM_WholePass);

// ReadPass alone over a whole listing of 100,000 entries with the summary index of 500
// summary lines: the work every listing line costs, without the copy.
void BM_ReadPasses(benchmark::State& run) {
  Board board;
  board.Write("dir1", CrLf(ListingLines(100000)));
  RunState& state = board.state();
  const std::vector<std::string> summaries = Summaries(500, 97);
  for (size_t i = 0; i < summaries.size(); ++i) state.summary_list[i + 1] = summaries[i];
  state.summary_total = static_cast<int>(summaries.size());
  const SummaryIndex index(state.summary_list, state.summary_total);
  Channels& channels = state.channels;
  int64_t lines = 0;
  for (auto _ : run) {
    channels.OpenFile("c:\\dir1", kListingChannel, FileMode::kReading);
    ListingReader reader;
    while (!channels.AtEnd(kListingChannel)) {
      benchmark::DoNotOptimize(ReadPass(state, reader, index));
      lines += state.line_count;
    }
    channels.CloseFile(kListingChannel);
  }
  run.SetItemsProcessed(lines);
}
BENCHMARK(BM_ReadPasses)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestra
