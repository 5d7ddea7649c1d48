// The indexed path of a pass (summary keys taken once, the search left out for keys that
// stand in no line, row 21 written only for the slots looked up and the last) against
// the plain one: every summary line of every pass searched with the halving search and
// its fallback, every slot number shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "posting/annotation.h"
#include "posting/entry_key.h"
#include "posting/entry_search.h"
#include "posting/listed_names.h"
#include "posting/passes.h"
#include "posting/posting_fixture.h"
#include "posting/summary_index.h"

namespace vestra {
namespace {

using Lines = std::vector<std::string>;

// Shapes of listing lines and summary lines; {} becomes a name of one to three letters
// from A to H, so that keys meet often, in entries and in short-indented lines alike.
const Lines kLineShapes = {"{}.ZIP  10 a file",
                           "{}.ALB 99",
                           "{},X",
                           "{}",
                           "  {}.TXT indented",
                           "*{}.ZIP",
                           "\t{}",
                           testing::Cont(" more"),
                           testing::Note("U/L - ANN"),
                           testing::Note("D/L  3"),
                           testing::Note("U/L - BEN, D/L  2"),
                           "",
                           "{}.ZIP                    and a long description after it",
                           "LONG{}.ZIP  4 a name of four bytes and more",
                           "LON{}",
                           "LON {}.ALB",
                           "LO*{}.ZIP"};
const Lines kSummaryShapes = {
    "{}.ZIP, U/L ANN",    "{}.ZIP, D/L  2",    "{}.ALB, U/L CAL, D/L  1",  "{}, U/L DON",
    "*{}.ZIP, D/L  4",    "**{}.ALB, U/L EVE", "{}.ZIP, U/L FAY, D/L  12", "LONG{}.ZIP, D/L  3",
    "LON{}.ALB, U/L GUS", "LO{}.ZIP, U/L HAL"};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string Fill(const std::string& shape) {
    std::string name;
    for (int i = 0, n = 1 + Below(3); i < n; ++i) name += static_cast<char>('A' + Below(8));
    std::string text = shape;
    if (size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, name);
    return text;
  }
  /// A pass of up to 60 lines; half of them sorted as a listing is, so that the halving
  /// search finds as often as it misses.
  Lines Pass() {
    Lines pass;
    for (int i = 0, n = Below(60); i < n; ++i) pass.push_back(Fill(Pick(kLineShapes)));
    if (Below(2) == 0) std::sort(pass.begin(), pass.end());
    return pass;
  }
  Lines Summaries() {
    Lines summaries;
    for (int i = 0, n = Below(25); i < n; ++i) summaries.push_back(Fill(Pick(kSummaryShapes)));
    return summaries;
  }
  int Below(int bound) { return static_cast<int>(random_() % static_cast<unsigned>(bound)); }

 private:
  const std::string& Pick(const Lines& from) {
    return from[static_cast<size_t>(Below(static_cast<int>(from.size())))];
  }
  std::mt19937 random_;
};

// The plain pass: every slot shown on row 21, every summary line searched.
void PlainPostPass(RunState& state, std::string_view listing_path) {
  int slot = 1;
  do {
    state.status.ShowSummarySlot(slot);
    Text& summary = state.summary_list[static_cast<size_t>(slot)];
    Text key = SummaryKey(summary);
    // A file that the listing holds by its own name is looked for by that name alone.
    const std::string_view name =
        state.listed_by_name.test(static_cast<size_t>(slot)) ? SummaryName(summary) : "";
    EntryFind find = FindEntry(key, state.line_buffer, state.line_count, name);
    if (find.found) {
      Channels& channels = state.channels;
      channels.OpenFile("vestra.log", kRunLogChannel, FileMode::kAppending);
      channels.WriteLine(kRunLogChannel, "  Posted " + key + " to " + Text(listing_path));
      channels.WriteLine(kRunLogChannel, "    Transaction - " + summary);
      channels.CloseFile(kRunLogChannel);
      summary.insert(summary.begin(), '*');
      AnnotateEntry(state, find.slot, slot, state.line_count, listing_path);
    }
    ++slot;
  } while (slot <= state.summary_total);
}

// What a listing of several passes leaves: each pass as annotated, the summary lines
// with their marks and the screen after each pass, and the run log and error file.
struct Outcome {
  std::vector<Lines> passes;
  std::vector<Lines> summaries;
  std::vector<std::string> screens;
  std::string run_log;
  std::string error_report;
};

template <typename Post>
Outcome PostListing(const std::vector<Lines>& passes, const Lines& summaries, Post post) {
  testing::PostingBoard board;
  RunState& state = board.state();
  board.SetSummaries(summaries);
  const SummaryIndex index(state.summary_list, state.summary_total);
  // The passes are the run's one listing: the names it holds are known before it is posted.
  ListedNames names(state.summary_list, state.summary_total);
  for (const Lines& pass : passes) {
    for (const std::string& line : pass) names.Look(line);
  }
  for (size_t at = 0; at < names.listed().size(); ++at)
    state.listed_by_name[at] = names.listed()[at];
  state.names_surveyed = true;
  Outcome outcome;
  for (const Lines& pass : passes) {
    board.SetPass(pass);
    post(state, index);
    outcome.passes.push_back(board.Pass());
    outcome.summaries.emplace_back(state.summary_list.begin() + 1,
                                   state.summary_list.begin() + 1 + state.summary_total);
    outcome.screens.push_back(testing::Picture(state.screen) + std::to_string(state.screen.row()) +
                              "," + std::to_string(state.screen.column()));
  }
  state.channels.CloseAll();
  outcome.run_log = testing::ReadFile("VESTRA.LOG");
  outcome.error_report = testing::ReadFile("VESTRA.ERR");
  return outcome;
}

// Replays the indexed path find by find: the candidates are taken at the pass's start,
// as PostPass takes them, and each find is applied as PostPass applies it, so that every
// later search meets the pass as the annotations left it.
void ExpectEveryFindOfTheIndexedPathToBeThePlainSearchs(const std::vector<Lines>& passes,
                                                        const Lines& summaries, int round) {
  testing::PostingBoard board;
  RunState& state = board.state();
  state.no_log = true;
  board.SetSummaries(summaries);
  const SummaryIndex index(state.summary_list, state.summary_total);
  for (size_t p = 0; p < passes.size(); ++p) {
    board.SetPass(passes[p]);
    const PassCandidates candidates(index, state.line_buffer, state.line_count);
    for (int slot = 1; slot <= state.summary_total; ++slot) {
      Text& summary = state.summary_list[static_cast<size_t>(slot)];
      Text key = SummaryKey(summary);
      EntryFind plain = FindEntry(key, state.line_buffer, state.line_count);
      EntryFind indexed = candidates.MayFind(slot)
                              ? FindEntry(key, state.line_buffer, state.line_count)
                              : EntryFind{};
      ASSERT_EQ(indexed.found, plain.found)
          << "round " << round << " pass " << p << " slot " << slot << ": " << summary;
      if (!plain.found) continue;
      ASSERT_EQ(indexed.slot, plain.slot) << "round " << round << " pass " << p;
      summary.insert(summary.begin(), '*');
      // The index is taken once: a mark never changes a summary line's key.
      ASSERT_EQ(SummaryKey(summary), key) << summary;
      AnnotateEntry(state, plain.slot, slot, state.line_count, "c:\\dir1");
    }
  }
}

TEST(PassIndex, EveryFindOfTheIndexedPathIsThatOfThePlainSearch) {
  Generator generate(1989);
  for (int round = 0; round < 400; ++round) {
    std::vector<Lines> passes;
    for (int i = 0, n = 1 + generate.Below(3); i < n; ++i) passes.push_back(generate.Pass());
    Lines summaries = generate.Summaries();
    ExpectEveryFindOfTheIndexedPathToBeThePlainSearchs(passes, summaries, round);
    if (HasFatalFailure()) return;

    Outcome indexed =
        PostListing(passes, summaries, [](RunState& state, const SummaryIndex& index) {
          PostPass(state, PassCandidates(index, state.line_buffer, state.line_count), "c:\\dir1");
        });
    Outcome plain = PostListing(passes, summaries, [](RunState& state, const SummaryIndex&) {
      PlainPostPass(state, "c:\\dir1");
    });
    ASSERT_EQ(indexed.passes, plain.passes) << "round " << round;
    ASSERT_EQ(indexed.summaries, plain.summaries) << "round " << round;
    ASSERT_EQ(indexed.screens, plain.screens) << "round " << round;
    ASSERT_EQ(indexed.run_log, plain.run_log) << "round " << round;
    ASSERT_EQ(indexed.error_report, plain.error_report) << "round " << round;
  }
}

TEST(PassIndex, TheKeyOfALineIsMakeEntryKeys) {
  Generator generate(7);
  const Lines extra = {std::string(13, ' ') + "X",
                       std::string(12, ' ') + "X",
                       "ABCDEFGHIJKLMNOP",
                       "ABCDEFGHIJKLM.ZIP",
                       "AB CD.ZIP  1",
                       "AB*CD,E  long enough line",
                       "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"};
  Lines lines = extra;
  for (int i = 0; i < 3000; ++i)
    lines.push_back(generate.Fill(kLineShapes[i % kLineShapes.size()]));
  for (const std::string& line : lines) {
    // A key is its own key, taken by the byte rules: lines of 16 bytes or more take
    // theirs in one step.
    Text key = MakeEntryKey(line);
    EXPECT_EQ(PackedEntryKey(line), PackedEntryKey(key)) << line;
    EXPECT_EQ(PackedEntryKey(line).empty(), key.empty()) << line;
    if (!key.empty()) {
      Text other = key;
      other.back() = static_cast<char>(other.back() ^ 1);
      EXPECT_FALSE(PackedEntryKey(line) == PackedEntryKey(other)) << line;
      if (key.size() < kEntryKeyPositions) {
        EXPECT_FALSE(PackedEntryKey(line) == PackedEntryKey(key + "A")) << line;
      }
    }
  }
}

}  // namespace
}  // namespace vestra
