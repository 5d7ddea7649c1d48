// The preview runs tonight's night over copies in a scratch folder and changes nothing
// on the board; the night after it leaves the listings as the preview showed.

#include <gtest/gtest.h>

#include "nightly/backups/listing_diff.h"
#include "nightly/hosts/scratch_host_files.h"
#include "nightly/night_fixture.h"
#include "nightly/store/statuses.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::NightBoard;
using testing::NightLog;

NightSettings ScratchInTmp() {
  NightSettings settings;
  settings.scratch_folder = "/tmp";
  return settings;
}

std::vector<std::string> Preview(std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--preview"};
  args.insert(args.end(), testing::kNightArgs.begin(), testing::kNightArgs.end());
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

/// The board's files, and that the scratch folder is gone.
std::map<std::string, std::string> FilesAndNoScratch(NightBoard& board) {
  std::vector<std::string> left;
  EXPECT_EQ(board.files.ListDirectory("/tmp", &left), HostError::kNone);
  EXPECT_TRUE(left.empty()) << left.front();
  return board.files.Files();
}

std::string Unindented(const std::string& line) { return line.substr(line.find_first_not_of(' ')); }

TEST(Preview, ShowsTheNotesTheNightThenWritesAndChangesNothing) {
  NightBoard board;
  board.files.MakeDirectory("/tmp");
  board.PutLog(NightLog(620, 5));
  const std::map<std::string, std::string> before = board.files.Files();
  const std::vector<std::string> listings = board.Listings();
  ASSERT_EQ(board.Night(board.files, Preview({"--full"}), ScratchInTmp()), 0) << board.report;
  EXPECT_EQ(FilesAndNoScratch(board), before);
  const std::string preview = board.report;
  EXPECT_NE(preview.find("Tonight would post 620 records in 2 chunks and change 59 entries in 3 "
                         "of 3 listings; VESTRA.ERR would get 45 conflicts and 4 files not "
                         "found.\n"),
            std::string::npos)
      << preview;
  EXPECT_NE(preview.find("  c:\\pcb\\gen\\dir1: A106.ZIP, U/L USER 3 (6 times)\n"),
            std::string::npos);
  EXPECT_NE(preview.find("  NOWHERE31 (7 downloads), NOWHERE93 (7 downloads)"), std::string::npos);

  ASSERT_EQ(board.Night(), 0) << board.report;
  const std::vector<std::string> after = board.Listings();
  size_t changes = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    for (const ChangedEntry& change : ChangedEntries(listings[i], after[i])) {
      std::string shown = "  " + change.entry + "\n";
      for (const std::string& line : change.before) shown += "    - " + Unindented(line) + "\n";
      for (const std::string& line : change.after) shown += "    + " + Unindented(line) + "\n";
      EXPECT_NE(preview.find(shown), std::string::npos) << shown;
      ++changes;
    }
  }
  EXPECT_EQ(changes, 59u);
}

// A log posted before is found in the archive over the copies too: nothing to post. One
// that begins with it is posted from where that one ends.
TEST(Preview, FindsALogPostedBeforeInTheArchive) {
  NightBoard board;
  board.files.MakeDirectory("/tmp");
  const std::string first = NightLog(30, 2);
  board.PutLog(first);
  ASSERT_EQ(board.Night(), 0) << board.report;
  board.PutLog(first);
  ASSERT_EQ(board.Night(board.files, Preview(), ScratchInTmp()), 0) << board.report;
  EXPECT_NE(board.report.find("Tonight would post 0 records in 0 chunks and change 0 entries in 0 "
                              "of 3 listings"),
            std::string::npos)
      << board.report;
  board.PutLog(first + NightLog(3, 7));
  ASSERT_EQ(board.Night(board.files, Preview(), ScratchInTmp()), 0) << board.report;
  EXPECT_NE(board.report.find("Tonight would post 3 records in 1 chunk"), std::string::npos)
      << board.report;
}

// Fifty entries a listing, then how many more; --full shows them all.
TEST(Preview, ShowsFiftyEntriesOfAListingUnlessFull) {
  NightBoard board;
  board.files.MakeDirectory("/tmp");
  board.files.AddFile(testing::kListingPaths[0], testing::NightListing("A", 60));
  std::vector<std::string> records;
  for (int i = 0; i < 60; ++i) {
    records.push_back("(D),ANN,07-05-89,09:12,A" + std::to_string(100 + i) + ".ZIP,1,2,OK");
  }
  board.PutLog(CrLf(records));
  ASSERT_EQ(board.Night(board.files, Preview(), ScratchInTmp()), 0) << board.report;
  EXPECT_NE(board.report.find("  A149.ZIP      1234  07-01-89  A file\n    + | D/L  1\n"
                              "  and 10 more (--full shows all)\n"),
            std::string::npos)
      << board.report;
  ASSERT_EQ(board.Night(board.files, Preview({"--full"}), ScratchInTmp()), 0) << board.report;
  EXPECT_NE(board.report.find("  A159.ZIP      1234  07-01-89  A file\n    + | D/L  1\n"),
            std::string::npos);
  EXPECT_EQ(board.report.find("more (--full"), std::string::npos);
}

// A plan with a problem: the preview shows the check and ends with the status the night
// would end with, making no scratch folder.
TEST(Preview, APlanWithAProblemShowsTheCheckAndEndsWithItsStatus) {
  NightBoard board;
  board.files.MakeDirectory("/tmp");
  board.files.AddFile("/board/c/pcb/vestra.cfg",
                      CrLf({"c:\\pcb\\gen\\dir1", "", "c:\\pcb\\gen\\dir2"}));
  board.PutLog(NightLog(5, 1));
  const std::map<std::string, std::string> before = board.files.Files();
  EXPECT_EQ(board.Night(board.files, Preview(), ScratchInTmp()), night_status::kConfigCutShort)
      << board.report;
  EXPECT_EQ(FilesAndNoScratch(board), before);
  EXPECT_NE(board.report.find("vestra-nightly --check: "), std::string::npos) << board.report;
  EXPECT_NE(board.report.find("Preview ended with status 84."), std::string::npos) << board.report;
}

// A listing of LF line ends is a problem of the plan; a listing whose last line has no
// line end is said, and the night then ends that line as the preview said.
TEST(Preview, SaysWhatTheNightDoesWithTheLineEndsOfAListing) {
  NightBoard board;
  board.files.MakeDirectory("/tmp");
  board.PutLog(CrLf({"(D),ANN,07-05-89,09:12,A100.ZIP,1,2,OK"}));
  std::string lf = board.Listings()[1];
  std::erase(lf, '\r');
  board.files.AddFile(testing::kListingPaths[1], lf);
  const std::map<std::string, std::string> before = board.files.Files();
  EXPECT_EQ(board.Night(board.files, Preview(), ScratchInTmp()), night_status::kLfListing);
  EXPECT_EQ(FilesAndNoScratch(board), before);
  EXPECT_NE(board.report.find("\nproblem: the listing c:\\pcb\\gen\\dir2 (/board/c/pcb/gen/DIR2): "
                              "its lines end with a LF alone"),
            std::string::npos)
      << board.report;
  EXPECT_NE(board.report.find("Preview ended with status 85."), std::string::npos);

  std::vector<std::string> unended;
  for (const std::string& listing :
       {testing::NightListing("A", 3), testing::NightListing("B", 3)}) {
    unended.push_back(listing.substr(0, listing.size() - 2));
  }
  board.files.AddFile(testing::kListingPaths[0], unended[0]);
  board.files.AddFile(testing::kListingPaths[1], unended[1]);
  ASSERT_EQ(board.Night(board.files, Preview(), ScratchInTmp()), 0) << board.report;
  EXPECT_NE(
      board.report.find("The listing c:\\pcb\\gen\\dir1: 1 entry whose notes change:\n"
                        "  A100.ZIP      1234  07-01-89  A file\n"
                        "    - | U/L - SYSOP\n"
                        "    + | U/L - SYSOP, D/L  1\n"
                        "  Besides, its last line has no line end: the night ends it with CR LF.\n"
                        "The listing c:\\pcb\\gen\\dir2: no note changes, but its last line "
                        "has no line end: the night ends it with CR LF.\n"
                        "The listing upload\\dir3: no change.\n"),
      std::string::npos)
      << board.report;
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.Listings()[1], unended[1] + "\r\n");
}

// Every path of the host lands in the scratch folder, and a real path found there is
// given back in the board's terms.
TEST(ScratchHostFiles, MovesEveryPathIntoTheScratchFolder) {
  fuzzing::MemoryHostFiles inner("/board");
  ScratchHostFiles scratch(inner, "/tmp/s");
  struct Case {
    std::string path;
    std::string in_scratch;
    std::string real;
  };
  const Case cases[] = {
      {"/board/c/dir1", "/tmp/s/root/board/c/dir1", "/board/c/dir1"},
      {"C:\\pcb\\dir1", "/tmp/s/drive-C\\pcb\\dir1", "C:\\pcb\\dir1"},
      {"c:dir1", "/tmp/s/drive-C/dir1", "C:/dir1"},
      {"upload/dir3", "/tmp/s/work/upload/dir3", "upload/dir3"},
      {".", "/tmp/s/work", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scratch.InScratch(c.path), c.in_scratch) << c.path;
    std::string real;
    ASSERT_EQ(scratch.RealPath(c.path, &real), HostError::kNone);
    EXPECT_EQ(real, c.real) << c.path;
  }
}

TEST(ListingDiff, PairsEntriesAndGivesTheLinesThatChange) {
  const std::string before = CrLf({"Header", "A.ZIP  1  x", "   | U/L - ANN", "B.ZIP  2  y",
                                   "C.ZIP  3  z", "   old line", "   | D/L  1"});
  struct Case {
    const char* what;
    std::string after;
    std::vector<ChangedEntry> changes;
  };
  const Case cases[] = {
      {"the same", before, {}},
      {"a note rewritten and one inserted",
       CrLf({"Header", "A.ZIP  1  x", "   | U/L - ANN, D/L  2", "B.ZIP  2  y", "   | D/L  1",
             "C.ZIP  3  z", "   old line", "   | D/L  1"}),
       {{"A.ZIP  1  x", {"   | U/L - ANN"}, {"   | U/L - ANN, D/L  2"}},
        {"B.ZIP  2  y", {}, {"   | D/L  1"}}}},
      {"an entry's last line changed under a line kept",
       CrLf({"Header", "A.ZIP  1  x", "   | U/L - ANN", "B.ZIP  2  y", "C.ZIP  3  z", "   old line",
             "   | D/L  4"}),
       {{"C.ZIP  3  z", {"   | D/L  1"}, {"   | D/L  4"}}}},
      {"entries that no longer pair: one change after the last line alike",
       CrLf({"Header", "A.ZIP  1  x", "   | U/L - ANN", "NEW.ZIP  2  y", "C.ZIP  3  z",
             "   old line", "   | D/L  1"}),
       {{"   | U/L - ANN", {"B.ZIP  2  y"}, {"NEW.ZIP  2  y"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChangedEntries(before, c.after), c.changes);
  }
}

}  // namespace
}  // namespace vestra
