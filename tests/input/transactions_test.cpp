/*
 * Checks how LoadTransactions turns a log into table rows. Load writes the log, opens it on
 * kLogChannel and runs the loader, which reads from that open channel; LoadedRows then takes the
 * kept columns of rows 1 to transaction_count for comparison. The cases cover the limit on rows,
 * records spread over lines, logs that stop inside a record, and the switch that sets
 * uploads_only.
 */
#include "input/transactions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::InputTest;
using testing::Record;
using testing::WriteFile;

// Holds the three items of a record that these tests compare: the first, second and fifth of
// eight. The defaulted comparison lets whole vectors of rows be compared at once.
struct Row3 {
  std::string kind, user, file_name;
  bool operator==(const Row3&) const = default;
};

// GoogleTest finds this by argument lookup and uses it in failure messages. Printing each string
// quoted makes blanks and empty items visible.
void PrintTo(const Row3& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.kind) << "/" << ::testing::PrintToString(row.user) << "/"
       << ::testing::PrintToString(row.file_name);
}

std::string Records(int count) {
  std::string log;
  // Only the user differs from record to record, so USER500 in the last row shows which record was
  // loaded there.
  for (int n = 1; n <= count; ++n) log += Record("(U)", "USER" + std::to_string(n), "F.ZIP");
  return log;
}

class LoadTransactionsTest : public InputTest {
 protected:
  /// Loads the log from channel 1; returns the code the run ended with, or 0.
  int Load(const std::string& log, const std::string& uploads_switch = "") {
    state_ = std::make_unique<RunState>(platform_.platform());
    WriteFile("download.txt", log);
    state().uploads_switch = uploads_switch;
    // The switch and the channel must be set before LoadTransactions runs, on the state just
    // built.
    state().channels.OpenFile("download.txt", kLogChannel, FileMode::kReading);
    return RunStep([&] { LoadTransactions(state()); });
  }

  std::vector<Row3> LoadedRows() {
    std::vector<Row3> rows;
    for (int r = 1; r <= state().transaction_count; ++r) {
      const TransactionRow& row = state().transaction_table[r];
      rows.push_back({row[kKindColumn], row[kUserColumn], row[kFileNameColumn]});
    }
    return rows;
  }
};

TEST_F(LoadTransactionsTest, LoadsUpToTheLimitAndSaysSoWhenItStoppedTheLoading) {
  struct Case {
    int records;
    int loaded;
    bool limit_message;
  };
  // The message depends on reaching the limit, not on records being left over: a log of exactly
  // 500 shows it, one of 499 does not.
  const Case cases[] = {{1, 1, false}, {499, 499, false}, {500, 500, true}, {600, 500, true}};
  for (const Case& c : cases) {
    // A cut record after the 600th would end the run if anything past 500 were read.
    std::string log = Records(c.records) + (c.records > 500 ? "(U),CUT\r\n" : "");
    EXPECT_EQ(Load(log), 0) << c.records;
    EXPECT_EQ(state().transaction_count, c.loaded) << c.records;
    ASSERT_EQ(state().transaction_table.size(), static_cast<size_t>(kTransactionRows));
    const TransactionRow& last = state().transaction_table[c.loaded];
    EXPECT_EQ(last[kUserColumn], "USER" + std::to_string(c.loaded)) << c.records;
    // Row 0, the row after the last one loaded and the two rows past the limit exist and stay
    // blank. With 500 loaded those are rows 0, 501 and 502.
    for (int r : {0, c.loaded + 1, kTransactionLimit + 1, kTransactionLimit + 2}) {
      EXPECT_EQ(state().transaction_table[r], TransactionRow{}) << c.records << " row " << r;
    }
    EXPECT_EQ(Row(16), "    Loading Up/Download transaction file into memory");
    EXPECT_EQ(Row(17), c.limit_message ? "    Records loaded from transaction file =  500" : "")
        << c.records;
  }
}

TEST_F(LoadTransactionsTest, ReadsRecordsAsAStreamOfItems) {
  struct Case {
    std::string log;
    std::vector<Row3> rows;
  };
  // Line ends only separate items, so a record may cross lines or begin in the middle of one.
  // Kinds are kept as read, (u) included, and an empty fifth item is stored as an empty name.
  const Case cases[] = {
      // Items 1 to 4 on one line, 5 to 8 on the next.
      {"(U),ANN,07-08-1989,21:30\r\nGAME.ZIP,1,2,3\r\n", {{"(U)", "ANN", "GAME.ZIP"}}},
      // A ninth item becomes the next record's kind.
      {"(U),ANN,a,b,A.ZIP,c,d,e,(D)\r\nBEN,a,b,B.ZIP,c,d,e\r\n",
       {{"(U)", "ANN", "A.ZIP"}, {"(D)", "BEN", "B.ZIP"}}},
      {"  (U)  , ANN ,a,b,\"A,B.ZIP\",c,d,e\r\n(u),BEN,a,b,B.ZIP,c,d,e\r\n",
       {{"(U)", "ANN", "A,B.ZIP"}, {"(u)", "BEN", "B.ZIP"}}},
      {Record("(D)", "ANN", "A.ZIP") + "\x1A"
                                       "(U),garbage",
       {{"(D)", "ANN", "A.ZIP"}}},
      {"(U),ANN,a,b,,c,d,e", {{"(U)", "ANN", ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.log), 0) << ::testing::PrintToString(c.log);
    EXPECT_EQ(LoadedRows(), c.rows) << ::testing::PrintToString(c.log);
  }
}

TEST_F(LoadTransactionsTest, LogRunningOutInsideARecordRaises62) {
  // Anything after a whole record, even blanks or a single NUL, makes the loader begin another
  // one. The NUL is then dropped, no item is found, and the run ends with 62. An empty log fails
  // the same way, as one record is always tried.
  const std::string cases[] = {
      "",
      "(U),ANN,a,b,A.ZIP,c,d\r\n",
      Record("(U)", "ANN", "A.ZIP") + "\r\n",
      Record("(U)", "ANN", "A.ZIP") + "    \r\n",
      Record("(U)", "ANN", "A.ZIP") + std::string("\0", 1),
  };
  for (const std::string& log : cases) {
    EXPECT_EQ(Load(log), code::kInputPastEnd) << ::testing::PrintToString(log);
  }
}

TEST_F(LoadTransactionsTest, UploadsOnlyExactlyForTheSwitch) {
  struct Case {
    std::string word;
    bool uploads_only;
  };
  // The whole word has to be /U in either case; a trailing blank, another letter or another
  // leading sign leaves uploads_only off.
  const Case cases[] = {{"/u", true},   {"/U", true},  {"/UX", false}, {"/U ", false},
                        {"\\U", false}, {"-U", false}, {"", false},    {"/NL", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Load(Records(1), c.word), 0);
    EXPECT_EQ(state().uploads_only, c.uploads_only) << ::testing::PrintToString(c.word);
  }
}

}  // namespace
}  // namespace vestra
