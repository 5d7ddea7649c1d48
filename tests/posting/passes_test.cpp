#include "posting/passes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "posting/annotation.h"
#include "posting/entry_key.h"
#include "posting/entry_search.h"
#include "posting/posting_fixture.h"

namespace vestra {
namespace {

using testing::Cont;
using testing::CrLf;
using Lines = std::vector<std::string>;

Lines Entries(int count, const std::string& stem = "F") {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back(stem + std::to_string(i) + ".ZIP  10 file");
  return lines;
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Reads the listing bytes pass by pass, as the posting driver does.
std::vector<Lines> ReadPasses(const std::string& bytes, int summary_total = 1) {
  testing::PostingBoard board;
  testing::WriteFile("c/dir1", bytes);
  board.state().summary_total = summary_total;
  board.state().channels.OpenFile("c:\\dir1", kListingChannel, FileMode::kReading);
  ListingReader reader;
  std::vector<Lines> passes;
  while (!board.state().channels.AtEnd(kListingChannel)) {
    ReadPass(board.state(), reader);
    passes.push_back(board.Pass());
  }
  return passes;
}

std::vector<size_t> Sizes(const std::vector<Lines>& passes) {
  std::vector<size_t> sizes;
  for (const auto& pass : passes) sizes.push_back(pass.size());
  return sizes;
}

Lines Concatenated(const std::vector<Lines>& passes) {
  Lines all;
  for (const auto& pass : passes) all.insert(all.end(), pass.begin(), pass.end());
  return all;
}

Lines BarLines(int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back("| bar " + std::to_string(i));
  return lines;
}

TEST(ReadPass, SplitsAListingIntoPasses) {
  struct Case {
    const char* name;
    Lines listing;
    int summary_total;
    std::vector<size_t> sizes;
    Lines kept;
  };
  const Lines bar_run = Join({Entries(99), {"|-----"}, BarLines(3), {"NEXT.ZIP", "LATER.ZIP"}});
  const Lines entry_at_100 = Join({Entries(100), {Cont(" more"), Cont(" and more")}, {"LAST.ZIP"}});
  const Lines cut_bar_run = Join({Entries(5), {"|-----"}, BarLines(22), {"END.ZIP"}});
  const Case cases[] = {
      {"250 lines", Entries(250), 1, {100, 100, 50}, Entries(250)},
      {"100 lines and an empty line", Join({Entries(100), {""}}), 1, {100, 0}, Entries(100)},
      {"a bar run across the 100th line",
       bar_run,
       1,
       {103, 1},
       Join({Entries(99), BarLines(3), {"NEXT.ZIP", "LATER.ZIP"}})},
      {"the entry at the 100th line keeps its lines",
       entry_at_100,
       1,
       {102, 1},
       Join({Entries(100), {Cont(" more"), Cont(" and more")}, {"LAST.ZIP"}})},
      {"room for the notes of 950 summaries", Entries(120), 950, {50, 50, 20}, Entries(120)},
      {"a bar run cut for room goes on",
       cut_bar_run,
       990,
       {10, 10, 8},
       Join({Entries(5), BarLines(22), {"END.ZIP"}})},
      {"a bar line, a lower-case line with a bar, an entry",
       {"GAME.ZIP", "|", "notes | here", "TOOL.ARC"},
       1,
       {3},
       {"GAME.ZIP", "notes | here", "TOOL.ARC"}},
      {"lines that are not kept",
       {"GAME.ZIP", "", "- dash", "lower", "=====", Cont()},
       1,
       {3},
       {"GAME.ZIP", "=====", Cont()}},
      {"the header is not kept",
       {"  Title", "|bar", "- dashes -", "lower", "GAME.ZIP", Cont()},
       1,
       {2},
       {"GAME.ZIP", Cont()}},
      {"a header and nothing else", {"  Title", "-------"}, 1, {0}, {}},
  };
  for (const auto& c : cases) {
    std::vector<Lines> passes = ReadPasses(CrLf(c.listing), c.summary_total);
    EXPECT_EQ(Sizes(passes), c.sizes) << c.name;
    EXPECT_EQ(Concatenated(passes), c.kept) << c.name;
  }
}

TEST(ReadPass, BadBytesPostWithoutLosingLines) {
  // Every line after the first a bar line: the bar run never ends, yet no pass passes
  // the room left for notes. The bar line that starts the run is not kept.
  Lines bars = Join({{"A.ZIP"}, BarLines(2500)});
  std::vector<Lines> passes = ReadPasses(CrLf(bars), 500);
  EXPECT_EQ(Sizes(passes), (std::vector<size_t>{500, 500, 500, 500, 500}));
  bars.erase(bars.begin() + 1);
  EXPECT_EQ(Concatenated(passes), bars);

  // Line feeds alone do not end lines, a line of a megabyte is kept whole, NULs are
  // dropped, and Ctrl-Z ends the data.
  std::string first = "GAME.ZIP\n" + std::string(1 << 20, 'x') + "\nMORE";
  std::string odd = first + std::string(1, '\0') + "\r\nTOOL.ARC\r\n\x1AHIDDEN.ZIP\r\n";
  passes = ReadPasses(odd);
  EXPECT_EQ(passes, (std::vector<Lines>{{first, "TOOL.ARC"}}));
}

TEST(OutputListingOf, CutsAtTheLastSeparator) {
  struct Case {
    const char* listing;
    const char* directory;
    const char* path;
  };
  const Case cases[] = {
      {"c:\\pcb\\gen\\dir1", "c:\\pcb\\gen\\$vestra", "c:\\pcb\\gen\\$vestra\\dir1"},
      {"dir1", "$vestra", "$vestra\\dir1"},
      {"c:/pcb\\gen/dir1", "c:/pcb\\gen/$vestra", "c:/pcb\\gen/$vestra\\dir1"},
      {"c:\\pcb/gen\\dir1", "c:\\pcb/gen\\$vestra", "c:\\pcb/gen\\$vestra\\dir1"},
  };
  for (const auto& c : cases) {
    OutputListing output = OutputListingOf(c.listing);
    EXPECT_EQ(output.directory, c.directory);
    EXPECT_EQ(output.path, c.path);
  }
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

// The search of every summary line in every pass, without leaving out the keys that
// stand nowhere in the pass.
void PlainPostPass(RunState& state, std::string_view listing_path) {
  int slot = 1;
  do {
    Text& summary = state.summary_list[static_cast<size_t>(slot)];
    size_t name_at = summary.find_first_not_of('*');
    Text key = MakeEntryKey(name_at == Text::npos ? Text() : summary.substr(name_at));
    EntryFind find = FindEntry(key, state.line_buffer, state.line_count);
    if (find.found) {
      summary.insert(summary.begin(), '*');
      AnnotateEntry(state, find.slot, slot, state.line_count, listing_path);
    }
    ++slot;
  } while (slot <= state.summary_total);
}

struct PassOutcome {
  Lines pass;
  Lines summaries;
  std::string error_report;
};

template <typename Post>
PassOutcome Posted(const Lines& pass, const Lines& summaries, Post post) {
  testing::PostingBoard board;
  board.state().no_log = true;
  board.SetPass(pass);
  board.SetSummaries(summaries);
  post(board.state(), "c:\\dir1");
  board.state().channels.CloseAll();
  Lines marked(board.state().summary_list.begin() + 1,
               board.state().summary_list.begin() + 1 + board.state().summary_total);
  return {board.Pass(), marked, testing::ReadFile("VESTRA.ERR")};
}

TEST(PostPass, LeavingOutKeysThatStandNowhereGivesThePlainSearchsResults) {
  std::mt19937 random(1989);
  const Lines shapes = {"{}.ZIP  10 a file",
                        "{}.ARC 99",
                        "  {}.TXT indented",
                        testing::Cont(" more"),
                        testing::Note("U/L - ANN"),
                        testing::Note("D/L  3"),
                        testing::Note("U/L - BEN, D/L  2"),
                        "",
                        "\t{}",
                        "{}"};
  const Lines summaries = {"{}.ZIP, U/L ANN", "{}.ZIP, D/L  2", "{}.ARC, U/L CAL, D/L  1",
                           "{}, U/L DON", "*{}.ZIP, D/L  4"};
  auto fill = [&](const std::string& shape) {
    std::string name(1, static_cast<char>('A' + random() % 8));
    std::string text = shape;
    if (size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, name);
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    Lines pass;
    for (int i = 0, n = static_cast<int>(random() % 30); i < n; ++i) {
      pass.push_back(fill(shapes[random() % shapes.size()]));
    }
    Lines wanted;
    for (int i = 0, n = 1 + static_cast<int>(random() % 12); i < n; ++i) {
      wanted.push_back(fill(summaries[random() % summaries.size()]));
    }
    PassOutcome fast =
        Posted(pass, wanted, [](RunState& s, std::string_view p) { PostPass(s, p); });
    PassOutcome plain = Posted(pass, wanted, PlainPostPass);
    ASSERT_EQ(fast.pass, plain.pass) << "round " << round;
    ASSERT_EQ(fast.summaries, plain.summaries) << "round " << round;
    ASSERT_EQ(fast.error_report, plain.error_report) << "round " << round;
  }
}

}  // namespace
}  // namespace vestra
