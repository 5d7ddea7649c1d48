#include "posting/annotation.h"

#include <gtest/gtest.h>

#include <optional>

#include "posting/posting_fixture.h"

namespace vestra {
namespace {

using testing::Cont;
using testing::CrLf;
using testing::Note;
using testing::ReadFile;
using Action = NoteChange::Action;

struct NoteCase {
  const char* row;
  const char* summary;
  std::optional<std::string> note;  // the block's last line; nullopt when the entry stands alone
  Action action;
  std::string text;  // after the prefix for an insert, the whole line for a rewrite
};

TEST(PlanNote, FollowsTheDecisionTable) {
  const NoteCase cases[] = {
      {"1", "*TOOL.ALB, D/L  3", Cont(" A tool"), Action::kInsert, "D/L  3"},
      {"1 entry alone", "*TOOL.ALB, D/L  3", std::nullopt, Action::kInsert, "D/L  3"},
      {"2", "*TOOL.ALB, D/L  3", Note("U/L - ANN (new)"), Action::kRewrite,
       Note("U/L - ANN (new), D/L  3")},
      {"2 hand note without a bar", "*TOOL.ALB, D/L  3", "      U/L - ANN", Action::kRewrite,
       Note("U/L - ANN, D/L  3")},
      {"3", "*TOOL.ALB, D/L  3", Note("U/L - ANN, D/L  5"), Action::kRewrite,
       Note("U/L - ANN, D/L  8")},
      {"3 drops text after", "*TOOL.ALB, D/L  3", Note("U/L - ANN, D/L  5 (new)"), Action::kRewrite,
       Note("U/L - ANN, D/L  8")},
      {"3 rounds after adding", "*TOOL.ALB, D/L  3", Note("U/L - ANN, D/L  2.5"), Action::kRewrite,
       Note("U/L - ANN, D/L  6")},
      {"3 without comma", "*TOOL.ALB, D/L  3", Note("U/L - ANN   D/L  5"), Action::kRewrite,
       Note("U/L - ANN, D/L  8")},
      {"3 download part first", "*TOOL.ALB, D/L  3", Note("D/L  5 U/L - ANN"), Action::kRewrite,
       Note("U/L - ANN, D/L  8")},
      {"4", "*TOOL.ALB, D/L  3", Note("D/L  5"), Action::kRewrite, Note("D/L  8")},
      {"4 count of three digits", "*TOOL.ALB, D/L  3", Note("D/L  123"), Action::kRewrite,
       Note("D/L  126")},
      {"4 rounds the old count", "*TOOL.ALB, D/L  3", Note("D/L  2.5"), Action::kRewrite,
       Note("D/L  5")},
      {"4 reads six characters only", "*TOOL.ALB, D/L  3", Note("D/L  123456"), Action::kRewrite,
       Note("D/L  1237")},
      {"4 saturates", "*TOOL.ALB, D/L  3", Note("D/L 32767"), Action::kRewrite, Note("D/L  32767")},
      {"5", "*GAME.ZIP, U/L ANN, D/L  1", Cont(" of skill"), Action::kInsert, "U/L - ANN, D/L  1"},
      {"5 empty name", "*GAME.ZIP, U/L , D/L  1", Cont(), Action::kInsert, "U/L - , D/L  1"},
      {"5 name cut at its comma", "*GAME.ZIP, U/L ANN,JR, D/L  2", Cont(), Action::kInsert,
       "U/L - ANN, D/L  2"},
      {"6", "*GAME.ZIP, U/L ANN, D/L  1", Note("D/L  5"), Action::kRewrite,
       Note("U/L - ANN, D/L  6")},
      {"7", "*GAME.ZIP, U/L ANN, D/L  1", Note("U/L - BEN"), Action::kConflict, ""},
      {"8", "*GAME.ZIP, U/L ANN, D/L  1", Note("U/L - BEN, D/L  2"), Action::kConflict, ""},
      {"9", "*GAME.ZIP, U/L ANN", Note("D/L  5"), Action::kRewrite, Note("U/L - ANN, D/L   5")},
      {"9 short count field", "*GAME.ZIP, U/L ANN", Note("D/L"), Action::kRewrite,
       Note("U/L - ANN, D/L ")},
      {"10", "*GAME.ZIP, U/L ANN", Cont(), Action::kInsert, "U/L - ANN"},
      {"10 entry alone holding U/L", "*GAME.ZIP, U/L ANN", std::nullopt, Action::kInsert,
       "U/L - ANN"},
      {"10 empty name", "*GAME.ZIP, U/L ", Cont(), Action::kInsert, "U/L - "},
      {"11", "*GAME.ZIP, U/L ANN", Note("U/L - BEN"), Action::kConflict, ""},
      {"12", "*GAME.ZIP, U/L ANN", Note("U/L - BEN, D/L  2"), Action::kConflict, ""},
      {"13", "*GAME.ZIP", Note("U/L - BEN, D/L  2"), Action::kNothing, ""},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> note;
    if (c.note) note = *c.note;
    NoteChange change = PlanNote(c.summary, note);
    EXPECT_EQ(change.action, c.action) << "row " << c.row;
    EXPECT_EQ(change.text, c.text) << "row " << c.row;
  }
}

// A description line that mentions an upload or a download is no note: every row of the
// table meets it as a line without either, and the words before its "U/L" stay.
TEST(PlanNote, ADescriptionLineHoldingUlOrDlIsNoNote) {
  const std::string descriptions[] = {
      Cont(" English) U/L by A. SYSOP, 01/03/93"),
      "                               (D/L  3 elsewhere)",
      Cont(" see D/L area, U/L - BEN"),
      " Updated U/L 12/01/92",
      Cont(" A U/L-ed tool"),
  };
  const NoteCase by_summary[] = {
      {"1", "*TOOL.ALB, D/L  3", "", Action::kInsert, "D/L  3"},
      {"5", "*GAME.ZIP, U/L ANN, D/L  1", "", Action::kInsert, "U/L - ANN, D/L  1"},
      {"10", "*GAME.ZIP, U/L ANN", "", Action::kInsert, "U/L - ANN"},
      {"13", "*GAME.ZIP", "", Action::kNothing, ""},
  };
  for (const std::string& description : descriptions) {
    for (const auto& c : by_summary) {
      NoteChange change = PlanNote(c.summary, description);
      EXPECT_EQ(change.action, c.action) << "row " << c.row << " under " << description;
      EXPECT_EQ(change.text, c.text) << "row " << c.row << " under " << description;
    }
    EXPECT_FALSE(ReadNote(description).note) << description;
  }
}

TEST(BeginsAsNote, LooksPastBlanksAndOneBar) {
  struct Case {
    const char* line;
    bool note;
  } cases[] = {
      {"                               | U/L - ANN", true},
      {"                               |D/L  3", true},
      {"   D/L  3", true},
      {"U/L - ANN", true},
      {"                               | | U/L - ANN", false},
      {"                               | English) U/L by A. SYSOP", false},
      {"                               | u/l - ann", false},
      {"                               |", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BeginsAsNote(c.line), c.note) << c.line;
}

TEST(InsertNoteLine, PutsTheLineAfterTheSlotAndMovesTheRestDown) {
  testing::PostingBoard board;
  board.SetPass({"A", "B", "C"});
  InsertNoteLine(board.state(), 1, "U/L - ANN", board.state().line_count);
  EXPECT_EQ(board.Pass(), (std::vector<std::string>{"A", Note("U/L - ANN"), "B", "C"}));
  InsertNoteLine(board.state(), 4, "D/L  2", board.state().line_count);
  EXPECT_EQ(board.Pass(),
            (std::vector<std::string>{"A", Note("U/L - ANN"), "B", "C", Note("D/L  2")}));
}

TEST(InsertNoteLine, RaisesNineWhenThePassHasNoSlotLeft) {
  testing::PostingBoard board;
  board.state().line_count = kBufferSlots;
  int code =
      testing::EndCodeOf([&] { InsertNoteLine(board.state(), 5, "x", board.state().line_count); });
  EXPECT_EQ(code, code::kSubscriptOutOfRange);
  EXPECT_EQ(board.state().line_count, kBufferSlots);
}

TEST(AnnotateEntry, InsertsUnderTheBlocksLastLine) {
  testing::PostingBoard board;
  board.SetPass({"GAME.ZIP  1234 A game", Cont(" of skill"), Cont(" and luck"), "TOOL.ALB  99"});
  board.SetSummaries({"*GAME.ZIP, U/L ANN, D/L  1"});
  AnnotateEntry(board.state(), 1, 1, board.state().line_count, "c:\\pcb\\gen\\dir1");
  EXPECT_EQ(board.Pass(),
            (std::vector<std::string>{"GAME.ZIP  1234 A game", Cont(" of skill"), Cont(" and luck"),
                                      Note("U/L - ANN, D/L  1"), "TOOL.ALB  99"}));
}

// Lines the pass read and did not keep (an empty line) stand before slot 3: the heading
// there begins with a blank but is not the entry's, so the entry's own note is rewritten.
TEST(AnnotateEntry, TheBlockEndsWhereThePassSkippedLines) {
  testing::PostingBoard board;
  const std::string heading = "   ----  Section two  ----";
  board.SetPass({"AAA.ZIP  1000", Note("D/L  5"), heading, "BBB.ZIP  1000", Cont(" tools")});
  board.state().line_origin[3].skipped_before = LineSpan{100, 2, true};
  board.SetSummaries({"*AAA.ZIP, D/L  1", "*BBB.ZIP, D/L  1"});
  AnnotateEntry(board.state(), 1, 1, board.state().line_count, "dir1");
  AnnotateEntry(board.state(), 4, 2, board.state().line_count, "dir1");
  // Without skipped lines before it, a line that begins with a blank stays in the block.
  EXPECT_EQ(board.Pass(),
            (std::vector<std::string>{"AAA.ZIP  1000", Note("D/L  6"), heading, "BBB.ZIP  1000",
                                      Cont(" tools"), Note("D/L  1")}));
}

TEST(AnnotateEntry, NeverReplacesAnEntryLineThatEndsItsBlock) {
  testing::PostingBoard board;
  // The entry's own text holds "U/L" and "D/L", and the pass ends with it.
  board.SetPass({"ALPHA.ZIP", "GAME.ZIP  U/L and D/L  9 tools"});
  board.SetSummaries({"*GAME.ZIP, U/L ANN, D/L  1"});
  AnnotateEntry(board.state(), 2, 1, board.state().line_count, "dir1");
  EXPECT_EQ(board.Pass(), (std::vector<std::string>{"ALPHA.ZIP", "GAME.ZIP  U/L and D/L  9 tools",
                                                    Note("U/L - ANN, D/L  1")}));
  EXPECT_FALSE(testing::Exists("VESTRA.ERR"));
}

TEST(AnnotateEntry, ASecondSummaryForTheEntrySeesTheFirstNote) {
  testing::PostingBoard board;
  board.SetPass({"TOOL.ALB  99", "ZIP.EXE"});
  board.SetSummaries({"*TOOL.ALB, D/L  2", "*TOOL.ALB, U/L DON"});
  AnnotateEntry(board.state(), 1, 1, board.state().line_count, "dir1");
  AnnotateEntry(board.state(), 1, 2, board.state().line_count, "dir1");
  EXPECT_EQ(board.Pass(),
            (std::vector<std::string>{"TOOL.ALB  99", Note("U/L - DON, D/L   2"), "ZIP.EXE"}));
}

TEST(AnnotateEntry, AConflictLeavesThePassAndRecordsTheDupe) {
  testing::PostingBoard board;
  std::vector<std::string> pass = {"GAME.ZIP  1234 A game", Note("U/L - BEN, D/L  4"), "TOOL.ALB"};
  board.SetPass(pass);
  board.SetSummaries({"**GAME.ZIP, U/L ANN, D/L  1"});
  for (int time = 0; time < 2; ++time) {
    AnnotateEntry(board.state(), 1, 1, board.state().line_count, "c:\\pcb\\gen\\dir1");
  }
  EXPECT_EQ(board.Pass(), pass);
  EXPECT_EQ(board.Row(22), "Error, dir file has an U/L but Download.txt also has an U/L");
  EXPECT_EQ(board.Row(23), "That would be two U/L ers which is not possible.");
  EXPECT_EQ(board.Row(24), "See error file VESTRA.ERR for details");
  std::string record =
      CrLf({"Dupe error on 07-08-1989 at 21:30:05",
            "  Dupe or U/D-D/L in directory - c:\\pcb\\gen\\dir1", "  GAME.ZIP  1234 A game",
            "  " + Note("U/L - BEN, D/L  4"), "  Transaction = *GAME.ZIP, U/L ANN, D/L  1"});
  EXPECT_EQ(ReadFile("VESTRA.ERR"), record + record);
  EXPECT_FALSE(board.state().channels.IsOpen(kConflictChannel));
}

}  // namespace
}  // namespace vestra
