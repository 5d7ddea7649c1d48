#include "posting/posting_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "posting/posting_fixture.h"

namespace vestra {
namespace {

using testing::Cont;
using testing::CrLf;
using testing::Exists;
using testing::Note;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Drive C is the scratch folder "c", so this is the file c/pcb/gen/dir1 that Board() writes.
const char kDir1[] = "c:\\pcb\\gen\\dir1";
// A header line, an entry with a continuation line and an entry without one. Some tests pick these
// lines by index, so a line added in the middle shifts what they expect.
const Lines kListing = {"  Files for everyone", "GAME.ZIP     1234  07-01-89  A game",
                        Cont(" of skill"), "TOOL.ALB      999  07-02-89  A tool"};
// The clock of the fixture supplies this date and time. The line stands in the log even when
// nothing is posted.
const std::string kHeader = "Run date 07-08-1989, Run time 21:30:05\r\n";

class PostListingsTest : public ::testing::Test {
 protected:
  RunState& state() { return board_.state(); }

  // Slots of dir_list count from 1, so dirs[0] lands in slot 1. The listing goes to c/pcb/gen/dir1
  // whatever dirs names; a test that names another path has to write that file itself or means it
  // to be missing.
  void Board(const Lines& summaries, const Lines& dirs, const Lines& listing = kListing) {
    WriteFile("outfile.dat", CrLf(summaries));
    WriteFile("c/pcb/gen/dir1", CrLf(listing));
    for (size_t i = 0; i < dirs.size(); ++i) state().dir_list[i + 1] = dirs[i];
  }
  int Post() {
    return testing::EndCodeOf([&] { PostListings(state()); });
  }
  // What the run leaves in the files, once the end of the run has closed them.
  std::string File(const std::string& path) {
    // Must come before the read: error records, for one, are still on an open channel when
    // PostListings returns.
    state().channels.CloseAll();
    return ReadFile(path);
  }
  std::string Row(int row) { return board_.Row(row); }

  testing::PostingBoard board_;
};

TEST_F(PostListingsTest, PostsOneTransactionIntoItsEntry) {
  Board({"GAME.ZIP, U/L ANN, D/L  1"}, {kDir1});
  // Any attempt to write to the source would fail here on a host that honours the read-only state.
  testing::MakeReadOnly("c/pcb/gen/dir1");  // the listing is only ever read
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(File("VESTRA.LOG"), kHeader + CrLf({"  Posted GAME to c:\\pcb\\gen\\dir1",
                                                "    Transaction - GAME.ZIP, U/L ANN, D/L  1"}));
  EXPECT_EQ(File("c/pcb/gen/$vestra/dir1"),
            CrLf({"  Files for everyone", "GAME.ZIP     1234  07-01-89  A game", Cont(" of skill"),
                  Note("U/L - ANN, D/L  1"), "TOOL.ALB      999  07-02-89  A tool"}));
  EXPECT_EQ(File("c/pcb/gen/dir1"), CrLf(kListing));
  EXPECT_EQ(File("VESTRA.ERR"), "");
  // The mark goes in front of the record after the log line is written, which is why the log above
  // shows the record without it.
  EXPECT_EQ(state().summary_list[1], "*GAME.ZIP, U/L ANN, D/L  1");
  EXPECT_EQ(Row(16), "    Total number of directories to process = 1");
  EXPECT_EQ(Row(17), "    Total number of UP/DOWNload transactions to process =  1");
  EXPECT_EQ(Row(20), "    Currently processing directory -   c:\\pcb\\gen\\dir1,    Pass  1");
  EXPECT_EQ(Row(21), "    Checking transaction file, record #    1");
}

// The first clock reading is used up before the reports, and each report takes one more: 21:30:06
// for NONE, 21:30:07 for README. README has no extension, so its name runs up to the comma.
TEST_F(PostListingsTest, ReportsWhatNoListingHolds) {
  board_.platform().clock() = testing::FakeClock(
      {{1989, 7, 8, 21, 30, 5, 0}, {1989, 7, 8, 21, 30, 6, 0}, {1989, 7, 8, 21, 30, 7, 0}});
  Board({"GAME.ZIP, U/L ANN", "NONE.ZIP, D/L  2", "README, U/L BEN"}, {kDir1});
  ASSERT_EQ(Post(), 0);
  // The records reach the file when the run ends.
  EXPECT_TRUE(state().channels.IsOpen(kErrorReportChannel));
  EXPECT_EQ(File("VESTRA.ERR"), CrLf({"Not found Error occurred on 07-08-1989 at 21:30:06",
                                      "  NONE not found in dirs, you may not have  ",
                                      "  distributed files from your upload dir yet",
                                      "Not found Error occurred on 07-08-1989 at 21:30:07",
                                      "  README not found in dirs, you may not have  ",
                                      "  distributed files from your upload dir yet"}));
}

// Only the lines for each posting drop out of the log; the mark on the summary and the note in the
// copy must still be made.
TEST_F(PostListingsTest, KeepsTheRunLogShortWithNoLog) {
  Board({"GAME.ZIP, U/L ANN, D/L  1"}, {kDir1});
  state().no_log = true;
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(File("VESTRA.LOG"), kHeader);
  EXPECT_EQ(state().summary_list[1], "*GAME.ZIP, U/L ANN, D/L  1");
  EXPECT_NE(File("c/pcb/gen/$vestra/dir1").find(Note("U/L - ANN, D/L  1")), std::string::npos);
}

// Every line that a pass does not keep reaches the copy in its place: directly before
// the kept line after it, or at the end; a note goes right under its entry, before them.
TEST_F(PostListingsTest, KeepsEveryLineOfTheListingInItsPlace) {
  struct Case {
    const char* name;
    std::string listing;
    Lines summaries;
    std::string copy;
  };
  const std::string layout =
      CrLf({"  Files for everyone", "GAME.ZIP     1234  07-01-89  A game", Cont(" of skill"), "",
            "", "---- tools ----", "%C:\\PCB\\DIR\\DISCLAIM", "lower-case line",
            "TOOL.ALB      999  07-02-89  A tool", "|---- bar ----|", "  in the bar run",
            "BAR.ZIP | after the bar", "", ""});
  // The note for GAME follows its continuation line and precedes the two empty lines, which the
  // pass skips. BAR.ZIP stands inside the bar run, yet is an entry and gets its note.
  const std::string layout_posted = CrLf(
      {"  Files for everyone", "GAME.ZIP     1234  07-01-89  A game", Cont(" of skill"),
       Note("U/L - ANN"), "", "", "---- tools ----", "%C:\\PCB\\DIR\\DISCLAIM", "lower-case line",
       "TOOL.ALB      999  07-02-89  A tool", Note("D/L  1"), "|---- bar ----|", "  in the bar run",
       "BAR.ZIP | after the bar", Note("D/L  2"), "", ""});
  // F100 to F199 fill one pass of 100 lines exactly, so whatever follows F199 falls on the pass
  // boundary.
  Lines hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("F" + std::to_string(100 + i) + ".ZIP  1");
  Lines across = hundred;
  across.insert(across.end(), {"-- next pass --", "", "NEXT.ZIP  1"});
  // The note for F199 belongs to the first pass and has to be written before the skipped lines,
  // although those lie between the two passes.
  Lines across_posted = hundred;
  across_posted.insert(across_posted.end(),
                       {Note("D/L  3"), "-- next pass --", "", "NEXT.ZIP  1", Note("D/L  4")});
  // In the last case the NUL is dropped, giving "lower"; the lone carriage return ends an empty
  // line; the lone line feed stays inside its line; and the unfinished last line gains a line end.
  // The s suffix keeps the literal from being cut at the NUL.
  const Case cases[] = {
      {"the board's own layout",
       layout,
       {"GAME.ZIP, U/L ANN", "TOOL.ALB, D/L  1", "BAR.ZIP, D/L  2"},
       layout_posted},
      {"lines skipped at a pass boundary",
       CrLf(across),
       {"F199.ZIP, D/L  3", "NEXT.ZIP, D/L  4"},
       CrLf(across_posted)},
      {"a listing that ends in a line the pass does not keep",
       CrLf(Join({hundred, {""}})),
       {},
       CrLf(Join({hundred, {""}}))},
      {"skipped lines of odd bytes are written as lines",
       "GAME.ZIP  1\r\nlow\0er\r\n\rtwo\nlines\r\nTOOL.ALB  2\r\nno line end"s,
       {"GAME.ZIP, D/L  1"},
       CrLf({"GAME.ZIP  1", Note("D/L  1"), "lower", "", "two\nlines", "TOOL.ALB  2",
             "no line end"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PostingBoard board;
    WriteFile("outfile.dat", CrLf(c.summaries));
    WriteFile("c/pcb/gen/dir1", c.listing);
    board.state().dir_list[1] = kDir1;
    ASSERT_EQ(testing::EndCodeOf([&] { PostListings(board.state()); }), 0);
    board.state().channels.CloseAll();
    EXPECT_EQ(ReadFile("c/pcb/gen/$vestra/dir1"), c.copy);
  }
}

TEST_F(PostListingsTest, PostsAListingNamedTwiceTwice) {
  Board({"GAME.ZIP, U/L ANN, D/L  1"}, {kDir1, kDir1});
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(File("VESTRA.LOG"), kHeader + CrLf({"  Posted GAME to c:\\pcb\\gen\\dir1",
                                                "    Transaction - GAME.ZIP, U/L ANN, D/L  1",
                                                "  Posted GAME to c:\\pcb\\gen\\dir1",
                                                "    Transaction - *GAME.ZIP, U/L ANN, D/L  1"}));
  // Each find adds one mark, so two postings leave two, while the second log entry shows the one
  // that was there before it.
  EXPECT_EQ(state().summary_list[1], "**GAME.ZIP, U/L ANN, D/L  1");
  // Made afresh from the source the second time, so the note stands once.
  std::string output = File("c/pcb/gen/$vestra/dir1");
  EXPECT_EQ(output.find(Note("U/L")), output.rfind(Note("U/L")));
}

TEST_F(PostListingsTest, PutsTheCopyOfAListingWithoutSeparatorUnderTheCurrentFolder) {
  Board({"TOOL.ALB, D/L  2"}, {"dir1"});
  WriteFile("dir1", CrLf({"TOOL.ALB  999"}));
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(File("$vestra/dir1"), CrLf({"TOOL.ALB  999", Note("D/L  2")}));
}

TEST_F(PostListingsTest, ReplacesAnEarlierCopyInAnExistingFolder) {
  Board({"TOOL.ALB, D/L  2"}, {kDir1});
  WriteFile("c/pcb/gen/$vestra/dir1", "stale copy of an earlier run, longer than the new one\r\n");
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(File("c/pcb/gen/$vestra/dir1"),
            CrLf({kListing[0], kListing[1], kListing[2], kListing[3], Note("D/L  2")}));
}

// A copy that cannot be made, because it is read-only or because its folder takes no new
// name, ends the run at the first write to it; the listing is never reported missing.
TEST_F(PostListingsTest, EndsWithFiftyTwoWhereTheCopyCannotBeMade) {
  const struct {
    const char* name;
    bool old_copy;
  } cases[] = {{"a read-only copy", true}, {"a read-only $vestra folder", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PostingBoard board;
    WriteFile("outfile.dat", CrLf({"TOOL.ALB, D/L  2"}));
    WriteFile("c/pcb/gen/dir1", CrLf({"TOOL.ALB  1"}));
    board.state().dir_list[1] = kDir1;
    // Made beforehand because the second case needs an existing folder to turn read-only.
    std::filesystem::create_directories("c/pcb/gen/$vestra");
    if (c.old_copy) WriteFile("c/pcb/gen/$vestra/dir1", "old\r\n");
    const char* read_only = c.old_copy ? "c/pcb/gen/$vestra/dir1" : "c/pcb/gen/$vestra";
    testing::MakeReadOnly(read_only);
    // Without this the copy would succeed on such a host and the end code below would not come.
    if (!testing::IsReadOnly(read_only)) continue;  // a host without read-only folders
    EXPECT_EQ(testing::EndCodeOf([&] { PostListings(board.state()); }), code::kBadFileNumber);
    board.state().channels.CloseAll();
    // The posting is logged before the first write to the copy, so the log names it although the
    // run then fails.
    EXPECT_EQ(ReadFile("VESTRA.LOG"), kHeader + CrLf({"  Posted TOOL to c:\\pcb\\gen\\dir1",
                                                      "    Transaction - TOOL.ALB, D/L  2"}));
    if (c.old_copy) {
      EXPECT_EQ(ReadFile("c/pcb/gen/$vestra/dir1"), "old\r\n");
    } else {
      EXPECT_TRUE(std::filesystem::is_empty("c/pcb/gen/$vestra"));
    }
    EXPECT_FALSE(Exists("VESTRA.ERR"));
  }
}

TEST_F(PostListingsTest, AMissingListingEndsTheRunAfterTheOnesBefore) {
  Board({"TOOL.ALB, D/L  2", "NONE.ZIP, D/L  1"}, {kDir1, "c:\\pcb\\gen\\dir2"});
  EXPECT_EQ(Post(), code::kFileNotFound);
  EXPECT_EQ(state().trap.current_file_name(), "c:\\pcb\\gen\\dir2");
  EXPECT_NE(File("c/pcb/gen/$vestra/dir1").find(Note("D/L  2")), std::string::npos);
  EXPECT_FALSE(Exists("VESTRA.ERR"));
  // The message overwrites only the bytes it writes.
  EXPECT_EQ(Row(21), "c:\\pcb\\gen\\dir2 not found...., record #    2");
  EXPECT_EQ(Row(22), "Check your setup and restart");
}

TEST_F(PostListingsTest, CopiesTheHeaderOnce) {
  Board({}, {kDir1}, {"  Centred title", "|----|", "- - - -", "GAME.ZIP  1", Cont(" a game")});
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(File("c/pcb/gen/$vestra/dir1"),
            CrLf({"  Centred title", "|----|", "- - - -", "GAME.ZIP  1", Cont(" a game")}));
  EXPECT_EQ(Row(21), "    Checking transaction file, record #    1");
}

// A listing with no line to keep still gets its copy, unlike an empty one, and must not stop the
// listings after it.
TEST_F(PostListingsTest, CopiesAListingWithoutEntriesWholeAndGoesOn) {
  Board({"TOOL.ALB, D/L  2"}, {kDir1, "c:\\pcb\\dir3"}, {"  Nothing here yet", "", "- sysop"});
  WriteFile("c/pcb/dir3", CrLf({"TOOL.ALB  1"}));
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(File("c/pcb/gen/$vestra/dir1"), CrLf({"  Nothing here yet", "", "- sysop"}));
  EXPECT_EQ(File("c/pcb/$vestra/dir3"), CrLf({"TOOL.ALB  1", Note("D/L  2")}));
}

// The 250 entries make passes of 100, 100 and 50. Pass one has to drop the stale text, passes two
// and three must not drop what is there, and F349 gets its note in the third.
TEST_F(PostListingsTest, WritesPassOneFreshAndAppendsTheOthers) {
  Lines listing = {"-- header --"};
  for (int i = 100; i < 350; ++i) listing.push_back("F" + std::to_string(i) + ".ZIP  1");
  Board({"F349.ZIP, D/L  1"}, {kDir1}, listing);
  WriteFile("c/pcb/gen/$vestra/dir1", "stale\r\n");
  ASSERT_EQ(Post(), 0);
  listing.push_back(Note("D/L  1"));
  EXPECT_EQ(File("c/pcb/gen/$vestra/dir1"), CrLf(listing));
  // Column 59 is where "Pass" starts: 39 characters of text, 15 of path, a comma and four blanks.
  EXPECT_EQ(Row(20).substr(59), "Pass  3");
}

TEST_F(PostListingsTest, MakesNoCopyOfAnEmptyListing) {
  Board({"TOOL.ALB, D/L  2"}, {kDir1}, {});
  ASSERT_EQ(Post(), 0);
  EXPECT_FALSE(Exists("c/pcb/gen/$vestra"));
  EXPECT_EQ(File("VESTRA.LOG"), kHeader);
}

// The count ends before ".\dir2", whose "." sorts below "0" in ASCII, so row 16 says 1 with three
// slots filled. Posting itself goes on, as the copy of dir2 shows.
TEST_F(PostListingsTest, CountsListingsOnlyUpToAPathBelowZero) {
  Board({}, {kDir1, ".\\dir2", kDir1});
  WriteFile("dir2", CrLf({"X.ZIP"}));
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(Row(16), "    Total number of directories to process = 1");
  EXPECT_TRUE(Exists("$vestra/dir2"));
}

// The missing listing behind the empty slot is never opened; otherwise the run would end with
// kFileNotFound.
TEST_F(PostListingsTest, StopsAtAnEmptySlot) {
  Board({}, {kDir1, "", "c:\\pcb\\missing"});
  EXPECT_EQ(Post(), 0);
}

TEST_F(PostListingsTest, RefusesAWorkFileOfMoreThanAThousandLines) {
  Board(Lines(1001, "X.ZIP, D/L  1"), {kDir1});
  EXPECT_EQ(Post(), code::kSubscriptOutOfRange);
}

TEST_F(PostListingsTest, FindsAFileAgainHoweverOftenItWasPosted) {
  // Seven finds put seven marks in front: the name must still be looked up whole, and
  // never as ABCDEFG, another file of the listing.
  Board({"ABCDEFGH.ZIP, D/L  1"}, Lines(7, kDir1), {"ABCDEFG.ZIP  1", "ABCDEFGH.ZIP  2"});
  ASSERT_EQ(Post(), 0);
  EXPECT_EQ(state().summary_list[1], "*******ABCDEFGH.ZIP, D/L  1");
  std::string log = File("VESTRA.LOG");
  EXPECT_EQ(log.find("  Posted ABCDEFG to"), std::string::npos) << log;
  // The seventh find logs the record with the six marks of the finds before it.
  EXPECT_NE(log.find("  Posted ABCDEFGH to c:\\pcb\\gen\\dir1\r\n    Transaction - ******ABCDEFGH"),
            std::string::npos)
      << log;
  EXPECT_EQ(File("c/pcb/gen/$vestra/dir1"),
            CrLf({"ABCDEFG.ZIP  1", "ABCDEFGH.ZIP  2", Note("D/L  1")}));
}

// Files that share a name before the dot: each one listed by its own name gets its own
// counts, in one pass, across passes and across listings; a name no listing holds is
// still found by its key, and only then.
TEST(PostListings, AFileListedByItsNameGetsItsOwnCountsOnly) {
  const Lines head = {"  Assembler sources, squeezed and plain",
                      "Name          Size  Date      Description"};
  Lines filler;  // enough entries to put what follows into a pass of its own
  for (int i = 0; i < 120; ++i) filler.push_back("M" + std::to_string(1000 + i) + ".ZIP   12");
  struct Case {
    const char* label;
    Lines summaries;
    Lines dir1;
    Lines dir2;
    Lines copy1;
    Lines copy2;  // empty: the listing is not posted
  } cases[] = {
      {"a pair in one pass",
       {"LIST166.Z80, D/L  1", "LIST166.ZZ0, D/L  7", "X.ASM, U/L ANN", "X.AQM, D/L  2"},
       Join({head,
             {"LIST166.Z80    12  07-01-89", "LIST166.ZZ0    12  07-01-89",
              "X.AQM          12  07-01-89  Squeezed", "X.ASM          12  07-01-89  Plain",
              Cont(" English) U/L by A. SYSOP, 01/03/93")}}),
       {},
       Join({head,
             {"LIST166.Z80    12  07-01-89", Note("D/L  1"), "LIST166.ZZ0    12  07-01-89",
              Note("D/L  7"), "X.AQM          12  07-01-89  Squeezed", Note("D/L  2"),
              "X.ASM          12  07-01-89  Plain", Cont(" English) U/L by A. SYSOP, 01/03/93"),
              Note("U/L - ANN")}}),
       {}},
      {"a pair across two passes",
       {"MODEM815.ASM, D/L  5"},
       Join({{"MODEM815.AQM   12"}, filler, {"MODEM815.ASM   12"}}),
       {},
       Join({{"MODEM815.AQM   12"}, filler, {"MODEM815.ASM   12", Note("D/L  5")}}),
       {}},
      {"a pair across two listings",
       {"GAME.DOC, D/L  1", "GAME.ZIP, D/L  3"},
       {"GAME.ZIP       12"},
       {"GAME.DOC       12"},
       {"GAME.ZIP       12", Note("D/L  3")},
       {"GAME.DOC       12", Note("D/L  1")}},
      {"a file packed again is found by its key",
       {"GAME.ARC, D/L  2"},
       {"GAME.ZIP       12"},
       {},
       {"GAME.ZIP       12", Note("D/L  2")},
       {}},
      {"a name listed elsewhere takes no other entry",
       {"GAME.ARC, D/L  2"},
       {"GAME.ZIP       12"},
       {"GAME.ARC       12"},
       {"GAME.ZIP       12"},
       {"GAME.ARC       12", Note("D/L  2")}},
  };
  for (const Case& c : cases) {
    testing::PostingBoard board;
    WriteFile("outfile.dat", CrLf(c.summaries));
    WriteFile("c/pcb/gen/dir1", CrLf(c.dir1));
    board.state().dir_list[1] = kDir1;
    if (!c.dir2.empty()) {
      WriteFile("c/pcb/gen/dir2", CrLf(c.dir2));
      board.state().dir_list[2] = "c:\\pcb\\gen\\dir2";
    }
    ASSERT_EQ(testing::EndCodeOf([&] { PostListings(board.state()); }), 0) << c.label;
    board.state().channels.CloseAll();
    EXPECT_EQ(ReadFile("c/pcb/gen/$vestra/dir1"), CrLf(c.copy1)) << c.label;
    if (!c.dir2.empty()) {
      EXPECT_EQ(ReadFile("c/pcb/gen/$vestra/dir2"), CrLf(c.copy2)) << c.label;
    }
    EXPECT_EQ(ReadFile("VESTRA.ERR"), "") << c.label;
  }
}

TEST_F(PostListingsTest, FillsThePassToTheLastSlotWithoutGoingPastIt) {
  // 500 summaries, each inserting a note into one of the 500 entries of the first pass,
  // which a bar run holds together: the pass ends with its 1000th slot.
  Lines summaries, listing;
  // Only K1000 to K1499 have a summary. Every entry holds a "|", so the run opened after the first
  // one does not end, and 500 entries plus 500 notes fill the 1000 slots.
  for (int i = 0; i < 700; ++i) {
    std::string name = "K" + std::to_string(1000 + i);
    if (i < 500) summaries.push_back(name + ".ZIP, D/L  1");
    listing.push_back(name + ".ZIP |");
    if (i == 0) listing.push_back("|---");
  }
  Board(summaries, {kDir1}, listing);
  ASSERT_EQ(Post(), 0);
  std::string output = File("c/pcb/gen/$vestra/dir1");
  // The bar line that opens the run takes no slot, yet reaches the copy.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 700 + 1 + 500);
  EXPECT_EQ(File("VESTRA.ERR"), "");
}

// Listings of odd bytes: the run posts them to the end, never changes the source, and
// every table stays within its bounds (the sanitizers watch that).
TEST(PostListings, PostsListingsOfAnyBytes) {
  // The NUL is appended separately because a string built from a plain literal stops at the first
  // one.
  const std::string alphabet = std::string("AGZ.a |,\r\n\x1a*U/LD") + '\0';
  // The standard fixes the sequence of mt19937 for a seed, so the round number in a failure is
  // enough to reproduce its listing.
  std::mt19937 random(11);
  for (int round = 0; round < 150; ++round) {
    testing::PostingBoard board;
    std::string bytes;
    for (int n = static_cast<int>(random() % 3000); n > 0; --n)
      bytes += alphabet[random() % alphabet.size()];
    // The names use only characters of the alphabet, so random text can match them, and G, GA and
    // A overlap.
    WriteFile("outfile.dat", CrLf({"G.Z, U/L A, D/L  1", "A, D/L  2", "GA, U/L B", "Z.A, D/L  3"}));
    WriteFile("dir1", bytes);
    board.state().dir_list[1] = "dir1";
    // Named twice, so the second posting meets summaries that may already be marked and a copy
    // that may already exist.
    board.state().dir_list[2] = "dir1";
    ASSERT_EQ(testing::EndCodeOf([&] { PostListings(board.state()); }), 0) << round;
    board.state().channels.CloseAll();
    ASSERT_EQ(ReadFile("dir1"), bytes);
  }
}

// With nothing to post, a copy of a listing of any bytes is its lines, each as a line is
// read and with a line end: no line is lost or doubled, whatever its class, and the
// bytes the host copies are those that writing the lines would give.
TEST(PostListings, ACopyWithNothingToPostIsTheListingLineByLine) {
  const std::string alphabet = std::string("AGZ.a |,\r\n\x1a*U/LD") + '\0';
  std::mt19937 random(12);
  for (int round = 0; round < 150; ++round) {
    testing::PostingBoard board;
    std::string bytes;
    // n counts draws, not bytes: about two draws in three add a whole line of 14 bytes, so most
    // listings span many passes.
    for (int n = static_cast<int>(random() % 20000); n > 0; --n) {
      // Mostly whole lines of the board's shape, with odd bytes among them.
      if (random() % 3 == 0) {
        bytes += alphabet[random() % alphabet.size()];
      } else {
        bytes += std::string(1, alphabet[random() % 3]) + "NAME.ZIP  1\r\n";
      }
    }
    WriteFile("outfile.dat", "");
    WriteFile("dir1", bytes);
    board.state().dir_list[1] = "dir1";
    ASSERT_EQ(testing::EndCodeOf([&] { PostListings(board.state()); }), 0) << round;
    board.state().channels.CloseAll();
    // The expected copy is built by reading the source line by line, since NULs, a Ctrl-Z or a
    // missing last line end make the copy differ from the raw bytes.
    StringSource source(bytes);
    std::string expected;
    while (!source.AtEnd()) expected += ReadLineFrom(source) + "\r\n";
    // No line could be read, as when the listing is empty or starts with Ctrl-Z, and then no copy
    // is made.
    if (expected.empty()) {
      EXPECT_FALSE(Exists("$vestra/dir1")) << round;
    } else {
      ASSERT_EQ(ReadFile("$vestra/dir1"), expected) << round;
    }
  }
}

}  // namespace
}  // namespace vestra
