#include "posting/listed_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "textio/byte_source.h"

namespace vestra {
namespace {

using namespace std::string_literals;

std::vector<bool> ListedAfter(const std::vector<Text>& summaries,
                              const std::vector<std::string>& listings) {
  std::vector<Text> slots = {""};
  slots.insert(slots.end(), summaries.begin(), summaries.end());
  ListedNames names(slots, static_cast<int>(summaries.size()));
  for (const std::string& bytes : listings) {
    StringSource listing(bytes);
    names.Survey(listing);
  }
  return std::vector<bool>(names.listed().begin() + 1, names.listed().end());
}

// A name stands when an entry line of a listing begins with it and a blank, a tab or its
// end follows; the lines are read by the line rules of text files.
TEST(ListedNames, FindsTheNamesThatStandAsAnEntrysName) {
  const std::vector<Text> summaries = {
      "X.ASM, D/L  2",     "X.AQM, U/L ANN",   "GAME.ARC, D/L  1",   "*README, U/L BEN",
      "NOTES.TXT, D/L  3", "LAST.ZIP, D/L  1", "TABBED.ZIP, D/L  1", "NULLED.ZIP, D/L  1",
      "LOWER.ZIP, D/L  1", "A, D/L  1"};
  const std::string listing =
      "  Title line, GAME.ARC is not an entry\r\n"
      "X.ASM        1234  07-01-89  Source\r\n"
      "                               | U/L by X.AQM's author\r\n"
      "GAME.ZIP     1234  07-01-89  GAME.ARC, packed again\r\n"
      "README       55  07-01-89  Read me\r\n"
      "NOTES.TXTX   12  07-01-89  Another file\r\n"
      "TABBED.ZIP\t12  07-01-89  A tab after the name\r\n"
      "\0NULLED.ZIP  12  07-01-89  A NUL before the name\r\n"
      "lower.zip    12  07-01-89  Lower case: no entry\r\n"
      "A            12  07-01-89  One byte\r\n"
      "LAST.ZIP     12  07-01-89  No line end"s;
  EXPECT_EQ(ListedAfter(summaries, {listing}),
            (std::vector<bool>{true, false, false, true, false, true, true, true, false, true}));
}

TEST(ListedNames, ANameMayStandInAnyListingAndAnyLineShape) {
  const std::vector<Text> summaries = {"X.AQM, U/L ANN", "X.LZT, D/L  1", "X.LST, D/L  1"};
  // An LF alone ends no line: the second "line" of the first listing is inside the first.
  const std::vector<std::string> listings = {"X.LST  1 a\nX.LZT  1 b\r\n",
                                             "Y.TXT  1 c\r\nX.AQM  1 d\r\n"};
  EXPECT_EQ(ListedAfter(summaries, listings), (std::vector<bool>{true, false, true}));
}

// Bytes handed over a few at a time, so that lines and blocks of 64 are cut by the end
// of what stands ready.
class TrickleSource : public ByteSource {
 public:
  TrickleSource(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {
    bytes_ = bytes_.substr(0, std::min(bytes_.find(static_cast<char>(kCtrlZ)), bytes_.size()));
  }

 protected:
  bool More() override {
    const uint64_t keep = KeepFrom();
    if (shown_ == bytes_.size()) return false;
    shown_ = std::min(bytes_.size(), shown_ + piece_);
    const uint64_t at = Position();
    SetWindow(bytes_.data() + keep, bytes_.data() + at, bytes_.data() + shown_, keep);
    return true;
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t shown_ = 0;
};

// Any bytes, read in any pieces: the names found are those of the lines the full line
// rules give, looked at one by one.
TEST(ListedNames, FindsWhatTheLineRulesGiveInAnyBytes) {
  std::mt19937 random(36);
  const std::vector<std::string> parts = {"AB.ZIP", "AB.ARC", "CD",   "CDEF",        "E.TXT",
                                          " ",      "\t",     "\r\n", "\r",          "\n",
                                          "\0"s,    "|",      "x",    "   12 a file"};
  // With a name shorter than four bytes, and with none.
  const std::vector<std::vector<Text>> sets = {
      {"AB.ZIP, D/L  1", "AB.ARC, U/L ANN", "CD, D/L  2", "E.TXT, D/L  3"},
      {"AB.ZIP, D/L  1", "AB.ARC, U/L ANN", "CDEF, D/L  2", "E.TXT, D/L  3"}};
  for (int round = 0; round < 3000; ++round) {
    std::vector<Text> slots = {""};
    slots.insert(slots.end(), sets[round % 2].begin(), sets[round % 2].end());
    std::string bytes;
    for (int i = 0, n = static_cast<int>(random() % 400); i < n; ++i) {
      bytes += parts[random() % parts.size()];
    }
    ListedNames expected(slots, 4);
    StringSource lines(bytes);
    std::string line;
    while (!lines.AtEnd()) {
      ReadLineFrom(lines, line);
      expected.Look(line);
    }
    ListedNames whole(slots, 4);
    StringSource at_once(bytes);
    whole.Survey(at_once);
    ASSERT_EQ(whole.listed(), expected.listed()) << "round " << round;
    ListedNames pieces(slots, 4);
    TrickleSource trickle(bytes, 1 + random() % 100);
    pieces.Survey(trickle);
    ASSERT_EQ(pieces.listed(), expected.listed()) << "round " << round;
  }
}

}  // namespace
}  // namespace vestra
