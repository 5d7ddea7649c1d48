/*
 * Drives ProcessTransactions from a log on disk to the summary lines in outfile.dat, and checks
 * the kinds left in the table, the screen rows and the code the run ends with. Process builds a
 * new run state and writes the log but leaves outfile.dat alone, so a test can put old lines there
 * first and see whether they are gone afterwards. Later tests refuse the work file in several
 * ways, deny one host call after another, and feed random bytes through ReadDirList and
 * ProcessTransactions together.
 */
#include "input/summaries.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/system.h"
#include "input/dir_list.h"
#include "input/input_fixture.h"
#include "input/transactions.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::Exists;
using testing::InputTest;
using testing::MakeReadOnly;
using testing::ReadFile;
using testing::Record;
using testing::WriteFile;

// GAME.ZIP is uploaded in record 1 and downloaded in record 3. TOOL.ALB is downloaded in records 2
// and 5 and uploaded in record 4, between its two downloads.
const std::string kWorkedExample =
    Record("(U)", "ANN", "GAME.ZIP") + Record("(D)", "BEN", "TOOL.ALB") +
    Record("(D)", "CAL", "GAME.ZIP") + Record("(U)", "DON", "TOOL.ALB") +
    Record("(D)", "EVE", "TOOL.ALB");

class ProcessTransactionsTest : public InputTest {
 protected:
  /// Runs the input stage over a fresh run state; returns the code the run ended with.
  int Process(const std::string& log, const std::string& uploads_switch = "") {
    // The old state goes with its table, switch and screen, so each call is a run of its own even
    // inside a loop over cases.
    state_ = std::make_unique<RunState>(platform_.platform());
    WriteFile("download.txt", log);
    state().transaction_path = "download.txt";
    state().uploads_switch = uploads_switch;
    return RunStep([&] { ProcessTransactions(state()); });
  }

  std::vector<std::string> Kinds() {
    std::vector<std::string> kinds;
    // Table rows count from 1, so the loop takes in transaction_count itself.
    for (int r = 1; r <= state().transaction_count; ++r) {
      kinds.push_back(state().transaction_table[r][kKindColumn]);
    }
    return kinds;
  }
};

TEST_F(ProcessTransactionsTest, WorkedExampleWithAndWithoutUploadsOnly) {
  struct Case {
    std::string uploads_switch;
    std::string work_file;
    std::vector<std::string> kinds;
  };
  // A download is blanked once it has been counted. Row 1 counts row 3, and row 2 counts itself
  // and row 5, so rows 2, 3 and 5 lose their kind. The upload in row 4 then finds no download left
  // and its line has no count. With /U no download is counted, and each (D) stays.
  const Case cases[] = {
      {"",
       CrLf({"GAME.ZIP, U/L ANN, D/L  1", "TOOL.ALB, D/L  2", "TOOL.ALB, U/L DON"}),
       {"(U)", " ", " ", "(U)", " "}},
      {"/U", CrLf({"GAME.ZIP, U/L ANN", "TOOL.ALB, U/L DON"}), {"(U)", "(D)", "(D)", "(U)", "(D)"}},
  };
  for (const Case& c : cases) {
    // This old line must not show up in the result: the work file starts afresh instead of being
    // appended to.
    WriteFile("outfile.dat", "LEFT, U/L OVER\r\n");
    EXPECT_EQ(Process(kWorkedExample, c.uploads_switch), 0);
    EXPECT_EQ(ReadFile("outfile.dat"), c.work_file) << c.uploads_switch;
    EXPECT_EQ(Kinds(), c.kinds) << c.uploads_switch;
    // The name kept for the trap's messages is still the log's after the work file has been
    // written.
    EXPECT_EQ(state().trap.current_file_name(), "download.txt");
    EXPECT_FALSE(state().channels.IsOpen(1));
    EXPECT_FALSE(state().channels.IsOpen(2));
    EXPECT_EQ(Row(16), "    Loading Up/Download transaction file into memory");
    EXPECT_EQ(Row(17), "");
    EXPECT_EQ(Row(18), "    Current transaction file - download.txt");
    EXPECT_EQ(Row(19), "");
    EXPECT_EQ(Row(20), "    Processing record #  5   of  5  total");
  }
}

TEST_F(ProcessTransactionsTest, SummaryLineForms) {
  struct Case {
    std::string what;
    std::string log;
    std::vector<std::string> lines;
  };
  // The log has 23 records: one upload, twelve downloads of A.ZIP and ten of B.ZIP. Both counts
  // reach two digits, and the two blanks before the number stay as they are for one digit.
  std::string twelve_downloads = Record("(U)", "ANN", "A.ZIP");
  for (int n = 0; n < 12; ++n) twelve_downloads += Record("(D)", "BEN", "A.ZIP");
  for (int n = 0; n < 10; ++n) twelve_downloads += Record("(D)", "CAL", "B.ZIP");
  // Names match byte for byte, so game.zip gets a line apart from GAME.ZIP, and an empty name is
  // matched like any other. Quotes do not come back in the output, only the commas they protected.
  // Where a file is uploaded twice, the first upload takes the download and the second is written
  // without a count. Kinds other than exactly (U) and (D) give no line.
  const Case cases[] = {
      {"never downloaded", Record("(U)", "ANN", "A.ZIP"), {"A.ZIP, U/L ANN"}},
      {"names differing in case",
       Record("(U)", "ANN", "GAME.ZIP") + Record("(D)", "BEN", "game.zip") +
           Record("(D)", "CAL", "GAME.ZIP"),
       {"GAME.ZIP, U/L ANN, D/L  1", "game.zip, D/L  1"}},
      {"quoted items with commas",
       "(U),\"SMITH, JO\",a,b,\"A,B.ZIP\",c,d,e\r\n(D),BEN,a,b,\"A,B.ZIP\",c,d,e\r\n",
       {"A,B.ZIP, U/L SMITH, JO, D/L  1"}},
      {"empty file names",
       Record("(U)", "ANN", "") + Record("(D)", "BEN", "") + Record("(D)", "CAL", "X"),
       {", U/L ANN, D/L  1", "X, D/L  1"}},
      {"only downloaded, empty name", Record("(D)", "BEN", ""), {", D/L  1"}},
      {"counts of two digits", twelve_downloads, {"A.ZIP, U/L ANN, D/L  12", "B.ZIP, D/L  10"}},
      {"a second upload of one file",
       Record("(U)", "ANN", "A.ZIP") + Record("(U)", "BEN", "A.ZIP") +
           Record("(D)", "CAL", "A.ZIP"),
       {"A.ZIP, U/L ANN, D/L  1", "A.ZIP, U/L BEN"}},
      {"a download before the upload",
       Record("(D)", "BEN", "A.ZIP") + Record("(U)", "ANN", "A.ZIP"),
       {"A.ZIP, D/L  1", "A.ZIP, U/L ANN"}},
      {"other kinds",
       Record("(u)", "ANN", "A.ZIP") + Record("(d)", "BEN", "A.ZIP") + Record("U", "CAL", "A.ZIP"),
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Process(c.log), 0) << c.what;
    EXPECT_EQ(ReadFile("outfile.dat"), CrLf(c.lines)) << c.what;
  }
  // Records that give no line are still counted through.
  EXPECT_EQ(Row(20), "    Processing record #  3   of  3  total");
}

TEST_F(ProcessTransactionsTest, LogEndingInsideARecordLeavesAnEmptyWorkFile) {
  // The second log has seven items where a record needs eight. In the third, the empty line after
  // a whole record counts as the first item of another record, which then finds no more data.
  const std::string cases[] = {
      "",
      "(U),ANN,a,b,A.ZIP,c,d\r\n",
      Record("(U)", "ANN", "A.ZIP") + "\r\n",
  };
  for (const std::string& log : cases) {
    WriteFile("outfile.dat", "OLD, U/L LINE\r\n");
    EXPECT_EQ(Process(log), code::kInputPastEnd) << ::testing::PrintToString(log);
    ASSERT_TRUE(Exists("outfile.dat"));
    // The old line is gone although no summary was written: the work file has been emptied by the
    // time the log runs out.
    EXPECT_EQ(ReadFile("outfile.dat"), "") << ::testing::PrintToString(log);
  }
}

TEST_F(ProcessTransactionsTest, MissingLogLeavesTheWorkFileAlone) {
  WriteFile("outfile.dat", "OLD, U/L LINE\r\n");
  // Process is not used here, since it would write a log and point transaction_path at it.
  state().transaction_path = "nolog.txt";
  EXPECT_EQ(RunStep([&] { ProcessTransactions(state()); }), code::kFileNotFound);
  EXPECT_EQ(state().trap.current_file_name(), "nolog.txt");
  // The old lines survive, so the log has to be opened before the work file is touched.
  EXPECT_EQ(ReadFile("outfile.dat"), "OLD, U/L LINE\r\n");
}

TEST_F(ProcessTransactionsTest, WorkFileThatCouldNotBeMadeFreshEndsTheRunWith52) {
  struct Case {
    std::string what;
    std::string log;
  };
  // A log without any summary to write must end with 52 as well: the run may not succeed just
  // because it had no line to append.
  const Case cases[] = {
      {"no summary", Record("(X)", "ANN", "A.ZIP")},
      {"a summary", Record("(U)", "ANN", "A.ZIP")},
  };
  for (const Case& c : cases) {
    WriteFile("outfile.dat", "OLD, U/L LINE\r\n");
    MakeReadOnly("outfile.dat");
    EXPECT_EQ(Process(c.log), code::kBadFileNumber) << c.what;
    EXPECT_EQ(ReadFile("outfile.dat"), "OLD, U/L LINE\r\n") << c.what;
    // The next case writes outfile.dat again, which needs the file writable or gone.
    testing::MakeWritable("outfile.dat");
    std::filesystem::remove("outfile.dat");
  }
}

TEST_F(ProcessTransactionsTest, WorkFileThatCouldNotBeDeletedEndsTheRunWith52) {
  // The folder refuses the delete, so appending would go on behind the old lines.
  // The log is there before the folder is shut, so that the test runs as any user.
  WriteFile("outfile.dat", "OLD, U/L LINE\r\n");
  WriteFile("download.txt", Record("(U)", "ANN", "A.ZIP"));
  MakeReadOnly(dir_.path());
  if (!testing::IsReadOnly(dir_.path())) GTEST_SKIP() << "this host keeps no read-only folder";
  EXPECT_EQ(Process(Record("(U)", "ANN", "A.ZIP")), code::kBadFileNumber);
  // The message stands right behind the record number on row 20, so the run ended while the first
  // record was being processed, before the rest of that row was written.
  EXPECT_EQ(Row(20), "    Processing record #  1 Unrecoverable error-- 52");
}

// A folder that refuses the work file leaves nothing to delete: that is one more failed
// step, not the transaction log gone missing.
TEST_F(ProcessTransactionsTest, WorkFileThatCouldNotBeCreatedEndsTheRunWith52) {
  for (const std::string& log : {Record("(X)", "ANN", "A.ZIP"), Record("(U)", "ANN", "A.ZIP")}) {
    SCOPED_TRACE(log);
    state_ = std::make_unique<RunState>(platform_.platform());
    // The round before left the folder read-only, and the log of this round could not be created
    // in it.
    testing::MakeWritable(dir_.path());
    WriteFile("download.txt", log);
    MakeReadOnly(dir_.path());
    if (!testing::IsReadOnly(dir_.path())) GTEST_SKIP() << "this host keeps no read-only folder";
    state().transaction_path = "download.txt";
    EXPECT_EQ(RunStep([&] { ProcessTransactions(state()); }), code::kBadFileNumber);
    EXPECT_FALSE(Exists("outfile.dat"));
    // Row 21 is where a missing file is reported by name, so it has to stay empty here.
    EXPECT_EQ(Row(21), "");
  }
}

// A denied access is passed over wherever it comes; whichever host call is denied, a
// run that goes on to posting has this run's summaries, and only these, in its work file.
TEST(ProcessTransactionsDenied, ARunThatGoesOnHasAFreshWorkFile) {
  testing::ScratchDir dir;
  const std::string expected =
      CrLf({"GAME.ZIP, U/L ANN, D/L  1", "TOOL.ALB, D/L  2", "TOOL.ALB, U/L DON"});
  WriteFile("download.txt", kWorkedExample);
  std::unique_ptr<HostFiles> files = SystemHostFiles();
  testing::FakeClock clock;
  CapturedDisplay display;
  long calls = 0;
  // Round 0 denies nothing and only counts the host calls of a whole run. Each later round n
  // denies call n alone, so with 12 calls there would be 13 rounds.
  for (long n = 0; n == 0 || n <= calls; ++n) {
    // WriteFile does not go through the faulty host, so preparing the old work file uses up none
    // of the counted calls.
    WriteFile("outfile.dat", "LEFT, U/L OVER\r\n");
    FaultyHostFiles faulty(*files);
    if (n > 0) faulty.FailAt(n, HostError::kDenied);
    RunState state(
        Platform{faulty, clock, display, [](char) { return std::optional<std::string>(); }});
    state.transaction_path = "download.txt";
    int ended = testing::EndCodeOf([&] { ProcessTransactions(state); });
    // The count is taken before CloseAllAtEnd, so closes made there do not add rounds.
    if (n == 0) calls = faulty.calls();
    state.channels.CloseAllAtEnd();
    if (ended == 0) {
      EXPECT_EQ(ReadFile("outfile.dat"), expected) << "call " << n;
    } else {
      // A run may end early with another code, but a denied access must not be the code it ends
      // with.
      EXPECT_NE(ended, code::kAccessDenied) << "call " << n;
    }
  }
  // Guards the loop itself: with hardly any calls counted, the rounds above would prove nothing.
  EXPECT_GT(calls, 5);
}

// The download scan passes over rows by their keys; a full table of different files,
// the scan's longest, still gives each file its own line with its one download. How
// long the scan takes is measured in bench/.
TEST_F(ProcessTransactionsTest, AFullTableOfDifferentDownloadsGivesALineForEach) {
  std::string log;
  std::vector<std::string> lines;
  // The log fills the table to kTransactionLimit with names that all differ, so no download is
  // counted under another row and each (D) is blanked by its own line.
  for (int n = 0; n < kTransactionLimit; ++n) {
    const std::string file_name = "FILE" + std::to_string(n) + ".ZIP";
    log += Record("(D)", "U", file_name);
    lines.push_back(file_name + ", D/L  1");
  }
  EXPECT_EQ(Process(log), 0);
  EXPECT_EQ(ReadFile("outfile.dat"), CrLf(lines));
  EXPECT_EQ(Kinds(), std::vector<std::string>(kTransactionLimit, " "));
  EXPECT_EQ(Row(20), "    Processing record #  500 of  500  total");
}

// Whatever bytes the config file and the log hold, the input stage ends either with a
// work file of lines or in the trap with its code, never reading or writing out of bounds.
TEST_F(ProcessTransactionsTest, AnyBytesEndInAWorkFileOrInTheTrap) {
  // The length keeps the NUL at the front of the literal. "ab" is added apart because both letters
  // are hex digits and would be read as part of \x1A.
  const std::string alphabet = std::string("\0 \t\r\n\",()UDX\x1A", 14) + "ab";
  // A fixed seed gives the same 400 inputs on every run, so a failure can be repeated.
  std::mt19937 random(1989);
  for (int run = 0; run < 400; ++run) {
    std::string bytes;
    size_t length = random() % 300;
    for (size_t n = 0; n < length; ++n) bytes += alphabet[random() % alphabet.size()];
    state_ = std::make_unique<RunState>(platform_.platform());
    WriteFile("vestra.cfg", bytes);
    WriteFile("download.txt", bytes);
    state().config_path = "vestra.cfg";
    state().transaction_path = "download.txt";
    // Both stages run as one step: when the trap ends ReadDirList, ProcessTransactions is not
    // reached and the code is that of the first stage.
    int ended = RunStep([&] {
      ReadDirList(state());
      ProcessTransactions(state());
    });
    // Two failures are allowed: the log runs out inside a record, or the config has more lines
    // than there are slots.
    ASSERT_TRUE(ended == 0 || ended == code::kInputPastEnd || ended == code::kSubscriptOutOfRange)
        << ended << " " << ::testing::PrintToString(bytes);
    if (ended == 0) {
      std::string work_file = ReadFile("outfile.dat");
      size_t lines = 0;
      for (size_t at = work_file.find("\r\n"); at != std::string::npos;
           at = work_file.find("\r\n", at + 2)) {
        ++lines;
      }
      EXPECT_LE(lines, static_cast<size_t>(state().transaction_count));
    }
  }
}

}  // namespace
}  // namespace vestra
