#include "input/dir_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::InputTest;
using testing::WriteFile;

std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back("c:\\pcb\\dir" + std::to_string(n));
  return lines;
}

/// Lines each ended by the given line end.
std::string Ended(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + line_end;
  return bytes;
}

class ReadDirListTest : public InputTest {
 protected:
  ReadDirListTest() { state().config_path = "vestra.cfg"; }

  int ReadConfig(const std::string& bytes) {
    WriteFile("vestra.cfg", bytes);
    return RunStep([&] { ReadDirList(state()); });
  }

  /// Slots 1 to 100 as expected: the given entries, then empty ones.
  void ExpectSlots(const std::vector<std::string>& entries, const std::string& label) {
    EXPECT_EQ(state().dir_list[0], "") << label;
    for (int slot = 1; slot <= kDirListSlots; ++slot) {
      std::string expected = slot <= static_cast<int>(entries.size()) ? entries[slot - 1] : "";
      EXPECT_EQ(state().dir_list[slot], expected) << label << " slot " << slot;
    }
  }
};

TEST_F(ReadDirListTest, StoresEveryLineAsRead) {
  struct Case {
    std::string bytes;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"", {}},
      {"c:\\a\r\nc:\\b\r\nc:\\c", {"c:\\a", "c:\\b", "c:\\c"}},
      {"c:\\a\r\n\r\nc:\\c\r\n", {"c:\\a", "", "c:\\c"}},
      {"  c:\\a \r\nc:\\b\tc\r\n", {"  c:\\a ", "c:\\b\tc"}},
      {"c:\\a\r\nc:\\b\x1A"
       "c:\\c\r\nc:\\d\r\n",
       {"c:\\a", "c:\\b"}},
      {CrLf(NumberedLines(100)), NumberedLines(100)},
      // A config written by a host editor: an LF that follows no CR ends the line too,
      // and LF CR is one line end as CR LF is.
      {"c:\\a\nc:\\b\nc:\\c", {"c:\\a", "c:\\b", "c:\\c"}},
      {"c:\\a\r\nc:\\b\nc:\\c\rc:\\d\n\rc:\\e\n", {"c:\\a", "c:\\b", "c:\\c", "c:\\d", "c:\\e"}},
      {"c:\\a\n\nc:\\c\n", {"c:\\a", "", "c:\\c"}},
      {"c:\\a\n\r\n\rc:\\c\n\r", {"c:\\a", "", "c:\\c"}},
      {std::string("c:\\a\n\0\rc:\\b\0\n", 13), {"c:\\a", "c:\\b"}},
      {Ended(NumberedLines(100), "\n"), NumberedLines(100)},
      {Ended(NumberedLines(100), "\n\r"), NumberedLines(100)},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.bytes.substr(0, 40));
    state_ = std::make_unique<RunState>(platform_.platform());
    state().config_path = "vestra.cfg";
    EXPECT_EQ(ReadConfig(c.bytes), 0) << label;
    ExpectSlots(c.entries, label);
    EXPECT_FALSE(state().channels.IsOpen(1)) << label;
  }
}

TEST_F(ReadDirListTest, ALineBeyondTheHundredthEndsTheRunWith9) {
  for (const std::string line_end : {"\r\n", "\n", "\n\r"}) {
    const std::string label = ::testing::PrintToString(line_end);
    state_ = std::make_unique<RunState>(platform_.platform());
    state().config_path = "vestra.cfg";
    EXPECT_EQ(ReadConfig(Ended(NumberedLines(101), line_end)), code::kSubscriptOutOfRange) << label;
    ExpectSlots(NumberedLines(100), label);
    EXPECT_EQ(Row(23), "Subscript out of range") << label;
  }
}

TEST_F(ReadDirListTest, ClosesEveryChannelFirst) {
  WriteFile("other.txt", "x\r\n");
  state().channels.OpenFile("other.txt", 1, FileMode::kReading);
  state().channels.OpenFile("other.txt", 3, FileMode::kReading);
  EXPECT_EQ(ReadConfig("c:\\a\r\n"), 0);
  EXPECT_EQ(state().dir_list[1], "c:\\a");
  EXPECT_FALSE(state().channels.IsOpen(3));
}

TEST_F(ReadDirListTest, MissingConfigFileIsReportedByName) {
  state().config_path = "MISSING.CFG";
  EXPECT_EQ(RunStep([&] { ReadDirList(state()); }), code::kFileNotFound);
  EXPECT_EQ(state().trap.current_file_name(), "MISSING.CFG");
  EXPECT_EQ(Row(21), "MISSING.CFG not found....");
}

// The config file, the transaction log and the listings the count reaches are never
// written; a line past the count is no listing, and a file it names may be written.
TEST_F(ReadDirListTest, GuardsTheFilesItReadsUpToTheEndOfTheCount) {
  const struct {
    std::string config;
    std::string written;
    int error_code;
  } cases[] = {
      {"dir1\r\n\r\nVESTRA.LOG\r\n", "VESTRA.LOG", 0},
      {"dir1\r\n\r\nVESTRA.LOG\r\n", "dir1", code::kFileAlreadyOpen},
      {"dir1\r\n$vestra\\dir1\r\n", "$vestra\\dir1", 0},
      {"dir1\r\n.\\dir2\r\n", "dir2", 0},
      {"dir1\r\ndir2\r\n", "dir2", code::kFileAlreadyOpen},
      {"dir1\r\ndir2\r\n", "log.txt", code::kFileAlreadyOpen},
      {"dir1\r\ndir2\r\n", "vestra.cfg", code::kFileAlreadyOpen},
      // Slot 1 is counted whatever it holds, and the count looks on past it.
      {"\r\ndir2\r\n", "dir2", code::kFileAlreadyOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.config) + " then " + c.written);
    for (const char* name : {"dir1", "dir2", "log.txt", "VESTRA.LOG"}) WriteFile(name, "x\r\n");
    std::filesystem::create_directories("$vestra");
    WriteFile("$vestra/dir1", "x\r\n");
    state_ = std::make_unique<RunState>(platform_.platform());
    state().config_path = "vestra.cfg";
    state().transaction_path = "log.txt";
    ASSERT_EQ(ReadConfig(c.config), 0);
    EXPECT_EQ(RunStep([&] { state().channels.OpenFile(c.written, 5, FileMode::kAppending); }),
              c.error_code);
  }
}

}  // namespace
}  // namespace vestra
