// The report a sysop reads in a mail of 80 columns: each line fits, broken where a reader
// would break it.

#include "nightly/night/night_report.h"

#include <gtest/gtest.h>

#include <string>

namespace vestra {
namespace {

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(NightReport, LinesWiderThanTheWidthAreBrokenToFit) {
  struct Case {
    const char* what;
    std::string report;
    std::string fitted;
  };
  const std::string path = "C:\\PCB\\FILES\\AREA07\\LONGNAME\\DEEPER\\STILL\\DIR7";
  const Case cases[] = {
      {"a line that fits stays", "Replaced: 1 of 18.\n", "Replaced: 1 of 18.\n"},
      {"broken at the last blank that fits, the rest indented",
       "problem: aaaa bbbb cccc dddd eeee ffff.\n",
       "problem: aaaa\n  bbbb cccc dddd\n  eeee ffff.\n"},
      {"an indented line goes on deeper", "    aaaa bbbb cccc dddd\n",
       "    aaaa bbbb\n      cccc dddd\n"},
      {"a path without blanks breaks after a separator", "at " + path + "\n",
       "at\n  C:\\PCB\\FILES\\\n  AREA07\\LONGNAME\\\n  DEEPER\\STILL\\\n  DIR7\n"},
      {"a word wider than the room is cut at the width", "xxxxxxxxxxxxxxxxxxxxxxxxxx\n",
       "xxxxxxxxxxxxxxxxxx\n  xxxxxxxx\n"},
      {"a last line without a line end keeps none", "aaaa bbbb cccc dddd eeee",
       "aaaa bbbb cccc\n  dddd eeee"},
      // VESTRA's screen in its box characters, three bytes each: counted as characters,
      // never cut inside one.
      {"characters of several bytes fit by characters", Repeated("\u2550", 16) + "\n",
       Repeated("\u2550", 16) + "\n"},
      {"a word of such characters is cut between them", "x" + Repeated("\u2550", 20) + "\n",
       "x" + Repeated("\u2550", 17) + "\n  " + Repeated("\u2550", 3) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitToWidth(c.report, 18), c.fitted);
  }
}

TEST(NightReport, EveryLineOfAFittedReportFitsTheWidth) {
  std::string report;
  for (int i = 0; i < 40; ++i) {
    report += std::string(static_cast<size_t>(i % 7), ' ') + "word" + std::to_string(i) +
              std::string(static_cast<size_t>(i * 5), i % 2 == 0 ? 'x' : ' ') + " tail\\of\\it\n";
  }
  const std::string fitted = FitToWidth(report);
  size_t from = 0;
  while (from < fitted.size()) {
    size_t end = fitted.find('\n', from);
    EXPECT_LE(end - from, kReportWidth) << fitted.substr(from, end - from);
    from = end + 1;
  }
}

}  // namespace
}  // namespace vestra
