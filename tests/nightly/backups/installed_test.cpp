// What an install added to a listing, told line by line against the listing before the
// night: the lines a restore later tells apart from a sysop's own.

#include "nightly/backups/installed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vestra {
namespace {

TEST(Installed, TheLinesAnInstallAddedAreCountedLineByLineInTheirOrder) {
  const struct {
    const char* what;
    std::string before;
    std::string after;
    std::vector<std::string> added;
  } cases[] = {
      {"nothing changed", "A\r\nB\r\n", "A\r\nB\r\n", {}},
      {"a note under an entry", "A\r\nB\r\n", "A\r\n | D/L 1\r\nB\r\n", {" | D/L 1"}},
      {"a line twice, once before", "A\r\nX\r\n", "X\r\nA\r\nX\r\n", {"X"}},
      {"the later of equal lines is the added one",
       "N\r\nA\r\n",
       "N\r\nA\r\nN\r\nB\r\n",
       {"N", "B"}},
      {"a line taken away is no addition", "A\r\nB\r\nC\r\n", "A\r\nC\r\n", {}},
      {"a last line without CR LF", "A\r\n", "A\r\nZ", {"Z"}},
      {"an empty listing before", "", "A\r\n\r\n", {"A", ""}},
      {"a line moved is no addition", "A\r\nB\r\nC\r\n", "B\r\nC\r\nA\r\n", {}},
      {"two notes shifted by one count",
       "E\r\n | D/L 4\r\nF\r\n | D/L 5\r\n",
       "E\r\n | D/L 5\r\nF\r\n | D/L 6\r\n",
       {" | D/L 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LinesNotIn(c.after, c.before), c.added);
    // As the restore counts lines a listing holds beyond the backup and the night's own.
    EXPECT_EQ(LinesAddedSince(c.after, c.before, {}), c.added);
  }
}

// However far apart the changes stand, the lines told are those the line-by-line count
// gives: random listings, changed by added, removed, changed and moved lines.
TEST(Installed, TheLinesAddedAreThoseTheLineCountGivesWhateverTheChanges) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines;
    const size_t count = random() % 120;
    for (size_t i = 0; i < count; ++i) lines.push_back("L" + std::to_string(random() % 40));
    std::string before;
    for (const std::string& line : lines) before += line + "\r\n";
    for (int change = static_cast<int>(random() % 30); change > 0 && !lines.empty(); --change) {
      const size_t at = random() % lines.size();
      switch (random() % 4) {
        case 0:
          lines.insert(lines.begin() + static_cast<long>(at), "N" + std::to_string(random() % 9));
          break;
        case 1:
          lines.erase(lines.begin() + static_cast<long>(at));
          break;
        case 2:
          lines[at] = "L" + std::to_string(random() % 40);
          break;
        default:
          std::rotate(lines.begin() + static_cast<long>(at),
                      lines.begin() + static_cast<long>(at) + 1, lines.end());
      }
    }
    std::string after;
    for (const std::string& line : lines) after += line + "\r\n";
    std::vector<std::string> told = LinesNotIn(after, before);
    std::vector<std::string> counted = LinesAddedSince(after, before, {});
    std::sort(told.begin(), told.end());
    std::sort(counted.begin(), counted.end());
    ASSERT_EQ(told, counted) << "round " << round;
  }
}

// The sum is kept in backups: a change to how it is taken would make every listing of an
// older backup look changed since its night.
TEST(Installed, AListingsSumStaysAsBackupsKeepItAndTellsEveryChangedWord) {
  EXPECT_EQ(ListingSum(""), ListingSum(std::string_view("", 0)));
  const std::string listing = "HAND.ZIP      1000  01-04-27  Put in by hand\r\n | D/L 12\r\n";
  const uint64_t sum = ListingSum(listing);
  EXPECT_EQ(sum, 0xd20381573f6aa184ull) << std::hex << sum;
  for (size_t at = 0; at < listing.size(); ++at) {
    std::string changed = listing;
    changed[at] = static_cast<char>(changed[at] ^ 0x80);
    EXPECT_NE(ListingSum(changed), sum) << "byte " << at;
  }
  const struct {
    const char* what;
    std::string a;
    std::string b;
  } differ[] = {
      {"a NUL more at the end", "ABC", std::string("ABC\0", 4)},
      {"nothing and a NUL", "", std::string(1, '\0')},
      {"two words swapped", "AAAAAAAABBBBBBBB", "BBBBBBBBAAAAAAAA"},
      {"two lanes swapped", std::string(32, 'x') + "12345678abcdefgh",
       std::string(32, 'x') + "abcdefgh12345678"},
  };
  for (const auto& c : differ) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(ListingSum(c.a), ListingSum(c.b));
  }
}

// A backup an earlier version wrote took its sums byte by byte, and says so by its mark;
// this version writes how each record's sums were taken.
TEST(Installed, ABackupOfAnEarlierVersionIsReadWithItsByteSums) {
  const std::string version1 =
      "vestra-nightly installed 1\nlisting 7:01-dir1\nsize 1:3\nsum 2:42\nwas-size 1:0\n"
      "was-sum 1:0\nadded 0\nend\n";
  std::optional<std::vector<Installed>> read = DecodeInstalled(version1);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].sums, InstalledSums::kBytes);
  EXPECT_EQ((*read)[0].sum, 42u);
  EXPECT_EQ((*read)[0].SumOf("abc"), SumOfBytes("abc"));

  std::vector<Installed> both = *read;
  both.push_back(Installed{"02-dir2", 3, ListingSum("abc"), 0, 0, {"X"}});
  EXPECT_EQ(both[1].SumOf("abc"), both[1].sum);
  EXPECT_EQ(DecodeInstalled(EncodeInstalled(both)), both);
}

// The installs of a night after INSTALLED are appended: each whole record counts, those
// INSTALLED took in already do not, and one cut short by a stop ends them.
TEST(Installed, AppendedInstallsArePutOverInstalledUpToOneCutShort) {
  const std::vector<Installed> written = {{"01-dir1", 10, 1, 0, 0, {"A"}},
                                          {"02-dir2", 20, 2, 0, 0, {}}};
  // Lines go with a record only where its install told them.
  const std::string appended =
      EncodeInstallRecord(1, {{{"01-dir1", 11, 3, 10, 1, {"untold"}}, false}}) +
      EncodeInstallRecord(2, {{{"01-dir1", 12, 4, 11, 3, {"N"}}, true},
                              {{"03-dir3", 30, 5, 29, 6, {"B", "C"}}, true}});
  const std::string third = EncodeInstallRecord(3, {{{"02-dir2", 21, 7, 20, 2, {}}, true}});
  const struct {
    const char* what;
    std::string text;
    uint64_t after;
    uint64_t last;
    std::vector<Installed> installed;
  } cases[] = {
      {"both put over, a new listing added",
       appended,
       0,
       2,
       {{"01-dir1", 12, 4, 11, 3, {"N"}},
        {"02-dir2", 20, 2, 0, 0, {}},
        {"03-dir3", 30, 5, 29, 6, {"B", "C"}}}},
      {"the first taken in already",
       appended.substr(0, appended.size()),
       1,
       2,
       {{"01-dir1", 12, 4, 11, 3, {"N"}},
        {"02-dir2", 20, 2, 0, 0, {}},
        {"03-dir3", 30, 5, 29, 6, {"B", "C"}}}},
      {"all taken in already", appended, 2, 2, written},
      {"the last cut short",
       appended + third.substr(0, third.size() - 3),
       0,
       2,
       {{"01-dir1", 12, 4, 11, 3, {"N"}},
        {"02-dir2", 20, 2, 0, 0, {}},
        {"03-dir3", 30, 5, 29, 6, {"B", "C"}}}},
      {"a damaged one ends them", appended.substr(0, 60) + "x" + appended.substr(61), 0, 0,
       written},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Installed> installed = written;
    EXPECT_EQ(ApplyInstallRecords(c.text, c.after, installed), c.last);
    EXPECT_EQ(installed, c.installed);
  }
  uint64_t installs = 0;
  EXPECT_EQ(DecodeInstalled(EncodeInstalled(written, 7), &installs), written);
  EXPECT_EQ(installs, 7u);
}

}  // namespace
}  // namespace vestra
