// The bulletins of a small board of known notes, byte for byte with bulletins written by
// hand, and what a run must and must not do.

#include "bulletins/bulletins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "bulletins/board_reading.h"
#include "bulletins/bulletin_text.h"
#include "bulletins/command_line.h"
#include "bulletins_fixture.h"
#include "posting/annotation.h"

namespace vestra {
namespace {

using testing::BulletinsBoard;
using testing::Expected;
using testing::FilesBelow;
using testing::ReadFile;

TEST_F(BulletinsBoard, WritesTheHandWrittenBulletins) {
  const BulletinsOutcome outcome = Run();
  ASSERT_EQ(outcome.status, 0) << outcome.messages;
  EXPECT_EQ(outcome.listings, 2);
  EXPECT_EQ(outcome.entries, 7);
  for (const char* name : {"TOPFILES.TXT", "NEWFILES.TXT", "UPLOADRS.TXT", "UPLOADRS.ANS"}) {
    EXPECT_EQ(Output(name), Expected(name)) << name;
  }
}

TEST_F(BulletinsBoard, TheAnsiFormIsThePlainTextInColour) {
  ASSERT_EQ(Run().status, 0);
  for (const char* name : {"TOPFILES", "NEWFILES", "UPLOADRS"}) {
    bool only_colours = false;
    const std::string ansi = Output(std::string(name) + ".ANS");
    EXPECT_EQ(testing::WithoutColours(ansi, &only_colours), Expected(std::string(name) + ".TXT"))
        << name;
    EXPECT_TRUE(only_colours) << name;
    EXPECT_NE(ansi, Expected(std::string(name) + ".TXT")) << name << " has no colour";
    EXPECT_EQ(ansi.substr(ansi.size() - 4), "\x1b[0m") << name << " leaves its colour on";
  }
}

TEST_F(BulletinsBoard, EveryLineIsAtMost79ColumnsEndedByCrLf) {
  ASSERT_EQ(Run({30, 20, ""}).status, 0);
  for (const char* name : {"TOPFILES.TXT", "NEWFILES.TXT", "UPLOADRS.TXT"}) {
    const std::string text = Output(name);
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << name << " has a line without CR LF";
      const std::string line = text.substr(start, end - start);
      EXPECT_LE(line.size(), 79u) << name << ": " << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << name;
      start = end + 2;
    }
  }
}

TEST_F(BulletinsBoard, AnUnreadableNoteIsAWarningNamingTheListingAndLine) {
  const BulletinsOutcome outcome = Run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.messages,
            "vestra-bulletins: c:\\pcb\\gen\\dir1, line 12: a note that cannot be read: "
            "| U/L - CAL, D/L lots\n");
}

TEST_F(BulletinsBoard, TopAndDaysCutTheBulletins) {
  ASSERT_EQ(Run({3, 2, ""}).status, 0);
  const std::string top = Output("TOPFILES.TXT");
  EXPECT_NE(top.find("The 2 most downloaded files"), std::string::npos);
  EXPECT_NE(top.find("BETA.ZIP"), std::string::npos);
  EXPECT_NE(top.find("ALPHA.ZIP"), std::string::npos);
  EXPECT_EQ(top.find("GAMMA.ZIP"), std::string::npos);
  const std::string fresh = Output("NEWFILES.TXT");
  // 01-04 and 01-02 are within the last 3 days of 01-04; 12-31 is not.
  EXPECT_NE(fresh.find("DELTA.ZIP"), std::string::npos);
  EXPECT_NE(fresh.find("GAMMA.ZIP"), std::string::npos);
  EXPECT_EQ(fresh.find("ODD.ZIP"), std::string::npos);
  const std::string uploaders = Output("UPLOADRS.TXT");
  EXPECT_NE(uploaders.find("BOB JONES"), std::string::npos);
  EXPECT_EQ(uploaders.find("CAL "), std::string::npos);
}

TEST_F(BulletinsBoard, ReadsTheListingsAndWritesOnlyTheOutputFolder) {
  std::filesystem::create_directories("c/www");
  const testing::FileTree before = FilesBelow();
  ASSERT_EQ(Run().status, 0);
  testing::FileTree after = FilesBelow();
  for (const std::string& name : kBulletinFiles) {
    EXPECT_EQ(after.erase("c/www/bulletins/" + name), 1u) << name;
  }
  EXPECT_EQ(after, before);
}

TEST_F(BulletinsBoard, ReplacesWhatAnEarlierRunWrote) {
  std::filesystem::create_directories("c/www/bulletins");
  testing::WriteFile("c/www/bulletins/TOPFILES.TXT", std::string(100000, 'x'));
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(Output("TOPFILES.TXT"), Expected("TOPFILES.TXT"));
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(Output("TOPFILES.TXT"), Expected("TOPFILES.TXT"));
  EXPECT_EQ(FilesBelow("c/www/bulletins").size(), kBulletinFiles.size());
}

TEST_F(BulletinsBoard, TheDrivesAreTheBoardsOwn) {
  // The config names its listings by drive; a listing spelt in another case is found.
  testing::WriteFile("c/pcb/vestra.cfg", testing::CrLf({"C:\\PCB\\GEN\\DIR1"}));
  const BulletinsOutcome outcome = Run();
  ASSERT_EQ(outcome.status, 0) << outcome.messages;
  EXPECT_EQ(outcome.entries, 5);
}

TEST_F(BulletinsBoard, AMissingConfigIsAClearFailure) {
  const BulletinsOutcome outcome = Run({}, "c:\\pcb\\nothing.cfg");
  EXPECT_EQ(outcome.status, code::kFileNotFound);
  EXPECT_NE(outcome.messages.find("nothing.cfg"), std::string::npos) << outcome.messages;
  EXPECT_NE(outcome.messages.find("not found"), std::string::npos) << outcome.messages;
  EXPECT_FALSE(testing::Exists("c/www/bulletins"));
}

TEST_F(BulletinsBoard, AMissingListingIsAClearFailureAndWritesNothing) {
  testing::WriteFile("c/pcb/vestra.cfg",
                     testing::CrLf({"c:\\pcb\\gen\\dir1", "c:\\pcb\\gen\\gone"}));
  const BulletinsOutcome outcome = Run();
  EXPECT_EQ(outcome.status, code::kFileNotFound);
  EXPECT_NE(outcome.messages.find("c:\\pcb\\gen\\gone: not found"), std::string::npos)
      << outcome.messages;
  EXPECT_FALSE(testing::Exists("c/www/bulletins"));
}

TEST_F(BulletinsBoard, AnOutputFolderThatCannotBeMadeIsAClearFailure) {
  const BulletinsOutcome outcome = Run({}, "c:\\pcb\\vestra.cfg", "c:\\no\\such\\folder");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.messages.find("c:\\no\\such\\folder"), std::string::npos) << outcome.messages;
}

class ShapesBoard : public BulletinsBoard {
 protected:
  ShapesBoard() : BulletinsBoard("shapes") {}
};

// Titles and column headings, dates at the end of the line and in every form, "U/L" and
// "D/L" inside descriptions, and three listings whose paths begin alike.
TEST_F(ShapesBoard, WritesTheHandWrittenBulletins) {
  const BulletinsOutcome outcome = Run({20000, 0, ""});
  ASSERT_EQ(outcome.status, 0) << outcome.messages;
  EXPECT_EQ(outcome.messages, "");
  EXPECT_EQ(outcome.listings, 3);
  EXPECT_EQ(outcome.entries, 9);
  for (const char* name : {"TOPFILES.TXT", "NEWFILES.TXT", "UPLOADRS.TXT"}) {
    EXPECT_EQ(Output(name), Expected(std::string("shapes/") + name)) << name;
  }
}

TEST(ListingLabels, NoTwoListingsReadTheSame) {
  auto listing = [](const char* path, const char* title) { return BoardListing{path, title}; };
  struct Case {
    std::vector<BoardListing> listings;
    size_t width;
    std::vector<Text> labels;
  };
  const Case cases[] = {
      // Untitled: the end of the path, whole folders as far as they fit.
      {{listing("c:\\pcb\\gen\\DIR2", ""), listing("c:\\pcb\\gen\\DIR89", ""),
        listing("c:\\pcb\\gen\\DIR226", "")},
       14,
       {"pcb\\gen\\DIR2", "pcb\\gen\\DIR89", "pcb\\gen\\DIR226"}},
      {{listing("c:\\pcb\\gen\\DIR226", ""), listing("c:/a-long-folder-name/x", "")},
       12,
       {"gen\\DIR226", "x"}},
      {{listing("c:\\pcb\\ALONGFILENAME.LST", "")}, 12, {"ALONGFILENAM"}},
      // Titles cut alike, or alike but for blanks at the cut, are numbered.
      {{listing("a", "Games and Fun, part 1"), listing("b", "Games and Fun, part 2"),
        listing("c", "Utilities")},
       12,
       {"#1 Games and", "#2 Games and", "Utilities"}},
      {{listing("a", "Games and"), listing("b", "Games and Fun")},
       10,
       {"#1 Games a", "#2 Games a"}},
      // The same path twice; a title that reads as another's number.
      {{listing("c:\\x\\dir1", ""), listing("C:\\X\\DIR1", ""), listing("c:\\x\\dir1", "")},
       0,
       {"#1 c:\\x\\dir1", "C:\\X\\DIR1", "#3 c:\\x\\dir1"}},
      {{listing("a", "Files"), listing("b", "Files"), listing("c", "#1 Files")},
       0,
       {"#1 Files", "#2 Files", "#3 #1 Files"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListingLabels(c.listings, c.width), c.labels) << c.listings.at(0).path;
  }
}

TEST(EntryLine, TakesNameSizeDateAndDescriptionAsBoardsWriteThem) {
  struct Case {
    const char* line;
    const char* size;
    const char* date;
    long date_key;
    const char* description;
  };
  const Case cases[] = {
      {"GAME.ZIP      1234  07-05-89  A great game", "1234", "07-05-89", 19890705, "A great game"},
      {"GAME.ZIP      1234   5-10-85  One-digit month", "1234", "5-10-85", 19850510,
       "One-digit month"},
      {"GAME.ZIP      1234  05/10/85  Slashes", "1234", "05/10/85", 19850510, "Slashes"},
      {"GAME.ZIP      1234  21-Sep-92  By name", "1234", "21-Sep-92", 19920921, "By name"},
      {"GAME.ZIP\t1234\t01-03-1993\tTabs, four digits", "1234", "01-03-1993", 19930103,
       "Tabs, four digits"},
      {"GAME.ZIP      1234  01-03-27  Below 80: the 2000s", "1234", "01-03-27", 20270103,
       "Below 80: the 2000s"},
      // At the end of the line, in brackets or not; one in the middle stays text.
      {"GAME.ZIP  1,234,567  A great game  (01-03-93)", "1,234,567", "01-03-93", 19930103,
       "A great game"},
      {"GAME.ZIP  1234  A great game   21-SEP-92", "1234", "21-SEP-92", 19920921, "A great game"},
      {"12-24-88.TXT  99  Letters 01-02-03 and 11-11-11", "99", "11-11-11", 20111111,
       "Letters 01-02-03 and"},
      // Not dates, not sizes.
      {"GAME.ZIP  1234  13-45-92  No such day", "1234", "", 0, "13-45-92  No such day"},
      {"GAME.ZIP  1234  1-2-345  Three-digit year", "1234", "", 0, "1-2-345  Three-digit year"},
      {"GAME.ZIP  12K  A game", "", "", 0, "12K  A game"},
      {"GAME.ZIP  A game", "", "", 0, "A game"},
      {"GAME.ZIP  1234  01-03-93", "1234", "01-03-93", 19930103, ""},
  };
  for (const Case& c : cases) {
    BoardEntry entry;
    entry.description = "left from before";
    ReadEntryLine(c.line, entry);
    EXPECT_EQ(entry.name, Text(c.line).substr(0, Text(c.line).find_first_of(" \t"))) << c.line;
    EXPECT_EQ(entry.size, c.size) << c.line;
    EXPECT_EQ(entry.date, c.date) << c.line;
    EXPECT_EQ(entry.date_key, c.date_key) << c.line;
    EXPECT_EQ(entry.day, c.date_key == 0 ? -1
                                         : DayNumber(static_cast<int>(c.date_key / 10000),
                                                     static_cast<int>(c.date_key / 100 % 100),
                                                     static_cast<int>(c.date_key % 100)))
        << c.line;
    EXPECT_EQ(entry.description, c.description) << c.line;
  }
}

TEST(EntryLine, ColumnHeadingsAreToldFromText) {
  EXPECT_TRUE(IsColumnHeadings("Name          Size  Date      Description"));
  EXPECT_TRUE(IsColumnHeadings("  FILENAME   BYTES   DATE  "));
  EXPECT_TRUE(IsColumnHeadings("File\tDescription"));
  EXPECT_FALSE(IsColumnHeadings("Description"));
  EXPECT_FALSE(IsColumnHeadings("Name the file, then its size"));
  EXPECT_FALSE(IsColumnHeadings(""));
}

TEST(DayNumbers, CountFrom1970) {
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
  EXPECT_EQ(DayNumber(2027, 1, 4) - DayNumber(2026, 12, 22), 13);
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);
}

TEST(NoteReading, ReadsAsThePostingWrites) {
  NoteReading both = ReadNote("                               | U/L - ANN SMITH, D/L  5");
  EXPECT_TRUE(both.note);
  EXPECT_TRUE(both.readable);
  EXPECT_EQ(both.uploader, "ANN SMITH");
  EXPECT_EQ(both.downloads, 5);
  NoteReading downloads = ReadNote("                               | D/L  12");
  EXPECT_TRUE(downloads.note);
  EXPECT_EQ(downloads.uploader, "");
  EXPECT_EQ(downloads.downloads, 12);
  NoteReading uploader = ReadNote("                               | U/L - MARY LOU HART");
  EXPECT_EQ(uploader.uploader, "MARY LOU HART");
  EXPECT_EQ(uploader.downloads, 0);
  EXPECT_FALSE(ReadNote("                               | Needs EGA").note);
}

TEST(NoteReading, TellsANoteItCannotRead) {
  EXPECT_FALSE(ReadNote("                               | U/L - CAL, D/L lots").readable);
  EXPECT_FALSE(ReadNote("                               | D/L").readable);
  EXPECT_FALSE(ReadNote("                               | U/L - , D/L  3").readable);
}

TEST(BulletinsCommandLine, TakesTheTwoPathsAndTheOptions) {
  BulletinsCommand command =
      ParseBulletinsCommand({"c:\\pcb\\vestra.cfg", "out", "--days", "7", "--top", "10"});
  ASSERT_EQ(command.kind, BulletinsCommand::Kind::kRun);
  EXPECT_EQ(command.config_path, "c:\\pcb\\vestra.cfg");
  EXPECT_EQ(command.output_folder, "out");
  EXPECT_EQ(command.options.days, 7);
  EXPECT_EQ(command.options.top, 10);
  EXPECT_EQ(ParseBulletinsCommand({"a", "b"}).options.days, 14);
  // As many as fit a caller's screen, told once the board's name is known.
  EXPECT_EQ(ParseBulletinsCommand({"a", "b"}).options.top, 0);
}

// By default a ranking bulletin and the board's prompt under it fit a caller's 80 x 25
// screen, however many files and uploaders the board has, named or not.
TEST(RankingBulletins, FitAScreenWithThePromptByDefault) {
  std::vector<BoardEntry> files(60);
  std::vector<UploaderRank> uploaders(60);
  for (size_t i = 0; i < files.size(); ++i) {
    files[i].name = "FILE" + std::to_string(i) + ".ZIP";
    files[i].downloads = 100 - static_cast<int>(i);
    uploaders[i].name = "USER " + std::to_string(i);
  }
  const std::vector<BoardListing> listings(1);
  for (const std::string_view name : {std::string_view(), std::string_view("PCB 14 Central")}) {
    const int top = RankedLinesThatFit(name);
    const std::vector<BoardEntry> shown(files.begin(), files.begin() + top);
    const std::vector<UploaderRank> ranked(uploaders.begin(), uploaders.begin() + top);
    for (const Bulletin& bulletin :
         {TopFilesBulletin(shown, top, listings, name), UploadersBulletin(ranked, top, name)}) {
      for (const std::string* form : {&bulletin.plain, &bulletin.ansi}) {
        const auto rows = std::count(form->begin(), form->end(), '\n');
        EXPECT_EQ(rows + 1, kScreenRows) << "named " << !name.empty();
      }
    }
  }
}

TEST(BulletinsCommandLine, RefusesWhatItDoesNotTake) {
  using Kind = BulletinsCommand::Kind;
  EXPECT_EQ(ParseBulletinsCommand({}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"a"}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "c"}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "--days"}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "--days", "0"}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "--top", "x"}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "--colour"}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "--name"}).kind, Kind::kUsageError);
  EXPECT_EQ(ParseBulletinsCommand({"--help"}).kind, Kind::kHelp);
  EXPECT_EQ(ParseBulletinsCommand({"--version"}).kind, Kind::kVersion);
}

TEST(BoardName, IsCodePage437FromUtf8OrTheBytesThemselves) {
  struct Case {
    std::string typed, name, problem;
  };
  const Case cases[] = {
      {"PCB 14 board", "PCB 14 board", ""},
      {"Caf\xC3\xA9 \xE2\x95\x90", "Caf\x82 \xCD", ""},
      // Bytes that are no UTF-8 are the board's own.
      {"Caf\x82", "Caf\x82", ""},
      {"", "", "the board's name is empty"},
      {std::string(75, 'N'), std::string(75, 'N'), ""},
      {std::string(76, 'N'), "", "the board's name is longer than 75 characters"},
      {"Two\nlines", "", "the board's name holds a control character"},
      {"\xE2\x82\xAC board", "", "the board's name holds a character that code page 437 has not"},
  };
  for (const Case& c : cases) {
    Text name;
    EXPECT_EQ(BoardNameOf(c.typed, &name), c.problem) << c.typed;
    EXPECT_EQ(name, c.name) << c.typed;
  }
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "--name", "Caf\xC3\xA9"}).options.name, "Caf\xC3\xA9");
  EXPECT_EQ(ParseBulletinsCommand({"a", "b", "--name", "\xE2\x82\xAC"}).problem,
            "the board's name holds a character that code page 437 has not");
}

TEST_F(BulletinsBoard, TheBoardsNameHeadsEachBulletinAndThePage) {
  BulletinsOptions options;
  options.name = "Caf\xC3\xA9 <14>";
  ASSERT_EQ(Run(options).status, 0);
  // The name is a title line of its own above the bulletin's own, which stays as it was.
  const std::string frame = std::string("\xBA ") + std::string(33, ' ') + "Caf\x82 <14>" +
                            std::string(33, ' ') + " \xBA\r\n";
  for (const char* name : {"TOPFILES.TXT", "NEWFILES.TXT", "UPLOADRS.TXT"}) {
    std::string expected = Expected(name);
    const size_t first_line = expected.find("\r\n") + 2;
    expected.insert(first_line, frame);
    // The name's line takes a ranked line's room on the caller's screen.
    if (const size_t top = expected.find("The 18 "); top != std::string::npos) {
      expected.replace(top, 6, "The 17");
    }
    EXPECT_EQ(Output(name), expected) << name;
  }
  const std::string page = Output("files.html");
  EXPECT_NE(page.find("<title>Caf\xC3\xA9 &lt;14&gt;: Files</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Caf\xC3\xA9 &lt;14&gt;</h1>"), std::string::npos);
  // A name the bulletins cannot show writes nothing.
  options.name = "\xE2\x82\xAC";
  std::filesystem::remove_all(scratch_.path() / "c" / "www" / "bulletins");
  const BulletinsOutcome refused = Run(options);
  EXPECT_EQ(refused.status, code::kIllegalFunctionCall);
  EXPECT_EQ(refused.messages,
            "vestra-bulletins: the board's name holds a character that code page 437 has not\n");
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "c" / "www" / "bulletins"));
}

}  // namespace
}  // namespace vestra
