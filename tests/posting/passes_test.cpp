#include "posting/passes.h"

#include <gtest/gtest.h>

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

// The lines of the pass as the listing holds them where the pass says they stand.
Lines PassLinesFrom(const std::string& bytes, const RunState& state) {
  Lines lines;
  for (int slot = 1; slot <= state.line_count; ++slot) {
    const LineSpan& span = state.line_origin[static_cast<size_t>(slot)].bytes;
    StringSource source(
        bytes.substr(static_cast<size_t>(span.offset), static_cast<size_t>(span.size)));
    lines.push_back(ReadLineFrom(source));
    EXPECT_TRUE(source.AtEnd()) << "slot " << slot << " holds more than one line";
  }
  return lines;
}

// Reads the listing bytes pass by pass, as the posting driver does. A pass that may find
// a summary line holds its lines as texts, and they are those of the listing.
std::vector<Lines> ReadPasses(const std::string& bytes, int summary_total = 1,
                              const Lines& summaries = {}, int* passes_held = nullptr) {
  testing::PostingBoard board;
  testing::WriteFile("c/dir1", bytes);
  board.SetSummaries(summaries);
  const SummaryIndex index(board.state().summary_list, board.state().summary_total);
  board.state().summary_total = summary_total;
  board.state().channels.OpenFile("c:\\dir1", kListingChannel, FileMode::kReading);
  ListingReader reader;
  std::vector<Lines> passes;
  while (!board.state().channels.AtEnd(kListingChannel)) {
    const PassCandidates candidates = ReadPass(board.state(), reader, index);
    passes.push_back(PassLinesFrom(bytes, board.state()));
    if (candidates.empty()) continue;
    EXPECT_EQ(board.Pass(), passes.back()) << "pass " << passes.size();
    if (passes_held != nullptr) ++*passes_held;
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
       {"GAME.ZIP", "|", "notes | here", "TOOL.ALB"},
       1,
       {3},
       {"GAME.ZIP", "notes | here", "TOOL.ALB"}},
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
  std::string odd = first + std::string(1, '\0') + "\r\nTOOL.ALB\r\n\x1AHIDDEN.ZIP\r\n";
  passes = ReadPasses(odd);
  EXPECT_EQ(passes, (std::vector<Lines>{{first, "TOOL.ALB"}}));
}

TEST(ReadPass, APassThatMayFindHoldsItsLinesAcrossEveryRead) {
  // Long lines, so that passes stand across the first short read and the later ones;
  // a summary line for one entry of every pass, and odd lines and tabs among plain ones.
  Lines listing;
  Lines summaries;
  for (int i = 1; i <= 3000; ++i) {
    std::string name = "F" + std::to_string(i);
    listing.push_back(name + ".ZIP  10 " + std::string(90, 'd'));
    // A tab is a plain byte, but the blocks that hold one are looked at again.
    const std::string plain = i % 5 == 0 ? "tab\t" + std::string(76, 'c') : std::string(80, 'c');
    listing.push_back(Cont(i % 7 == 0 ? std::string("a\nfeed") : plain));
    if (i % 50 == 17) summaries.push_back(name + ".ZIP, D/L  2");
  }
  const std::string bytes = CrLf(listing);
  int held = 0;
  std::vector<Lines> passes =
      ReadPasses(bytes, static_cast<int>(summaries.size()), summaries, &held);
  EXPECT_EQ(held, static_cast<int>(passes.size()));
  EXPECT_EQ(Concatenated(passes), listing);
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
