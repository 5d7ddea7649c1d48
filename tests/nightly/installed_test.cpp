// What an install added to a listing, told line by line against the listing before the
// night: the lines a restore later tells apart from a sysop's own.

#include "nightly/installed.h"

#include <gtest/gtest.h>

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LinesNotIn(c.after, SortedLineSums(c.before)), c.added);
    // As the restore counts lines a listing holds beyond the backup and the night's own.
    EXPECT_EQ(LinesAddedSince(c.after, c.before, {}), c.added);
  }
}

}  // namespace
}  // namespace vestra
