#include "nightly/commit/journal.h"

#include <gtest/gtest.h>

#include <string>

namespace vestra {
namespace {

TEST(Journal, ComesBackAsItWasWrittenOrIsToldTornOrDamaged) {
  Journal journal{
      "19890708-213005-01-download.txt",
      Progress{12345, 3, 1234},
      {{"/srv/a b/dir1.$vestra", "/srv/a b/dir1"}, {"odd\nname\t.$vestra", "odd\nname\t"}},
      {{"VESTRA.LOG", "vestra.nightly/chunk.log", 4096},
       {"VESTRA.ERR", "vestra.nightly/chunk.err", 0}},
      true,
      {"VESTRA.LOG"},
      {"19890708-213005-01-download.txt", "19890708-213005-02-download.txt"}};
  std::string text = EncodeJournal(journal);
  JournalRead whole = DecodeJournal(text);
  EXPECT_EQ(whole.state, JournalState::kWhole);
  EXPECT_EQ(whole.journal, journal);
  for (size_t cut : {size_t{0}, size_t{10}, size_t{30}, text.size() / 2, text.size() - 1}) {
    EXPECT_EQ(DecodeJournal(text.substr(0, cut)).state, JournalState::kTorn) << cut;
  }
  std::string flipped = text;
  flipped[text.find("12345")] = '9';
  std::string renamed = text;
  renamed[text.find("dir1")] = 'D';
  for (const std::string& damaged : {text + "x", flipped, renamed, std::string("garbage")}) {
    EXPECT_EQ(DecodeJournal(damaged).state, JournalState::kDamaged) << damaged;
  }
}

// An interrupted night of the earlier version left a journal without a checksum, and its
// runs had appended to the run log and the error file themselves.
TEST(Journal, OneOfTheEarlierVersionIsStillFinished) {
  const std::string earlier =
      "vestra-nightly journal 1\nlog 5:a.txt\nat 10\nchunks 1\nrecords 2\n"
      "staged 9:d.$vestra\nlisting 1:d\nend\n";
  JournalRead read = DecodeJournal(earlier);
  EXPECT_EQ(read.state, JournalState::kWhole);
  Journal expected;
  expected.log = "a.txt";
  // Its place was kept without a sum of the bytes before it.
  expected.done = Progress{10, 1, 2, kSumOfNothing, false};
  expected.replacements = {{"d.$vestra", "d"}};
  EXPECT_EQ(read.journal, expected);
  EXPECT_EQ(DecodeJournal(earlier.substr(0, earlier.size() - 2)).state, JournalState::kDamaged);
}

TEST(Progress, ComesBackAsItWasWrittenOrNotAtAll) {
  Progress progress{99, 1, 500};
  EXPECT_EQ(DecodeProgress(EncodeProgress(progress)), progress);
  EXPECT_EQ(DecodeProgress("at 1\n"), std::nullopt);
}

}  // namespace
}  // namespace vestra
