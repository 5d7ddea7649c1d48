// A queued log that another process still has open: the night posts the records ended so
// far, keeps the log queued, and posts on from there once it is let go. Real files: only
// the kernel knows who has a file open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "nightly/night_fixture.h"
#include "nightly/plan/check.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using namespace std::chrono_literals;
using testing::CrLf;
using testing::NightLog;

/// One night on the board in the scratch folder, waiting for a writer at most wait.
int NightOnDisk(std::string& report, std::chrono::milliseconds wait) {
  testing::TestPlatform platform({{'C', (std::filesystem::current_path() / "c").string()}});
  NightSettings settings;
  settings.look_again = 0ms;
  settings.writer_wait = wait;
  report.clear();
  return RunNight(testing::kNightArgs, platform.platform(), settings, report);
}

TEST(HeldLog, IsPostedAsFarAsItsRecordsEndAndOnOnceLetGo) {
  testing::ScratchDir scratch;
  // The board of the fixture, on disk.
  testing::NightBoard by_hand;
  for (const auto& [path, bytes] : by_hand.files.Files()) {
    testing::WriteFile(path.substr(std::string("/board/").size()), bytes);
  }
  const std::string first = NightLog(30, 1);
  const std::string rest = NightLog(30, 2);
  testing::WriteFile("c/pcb/main/download.txt", first);
  int board = open("c/pcb/main/download.txt", O_WRONLY | O_APPEND);
  ASSERT_NE(board, -1);

  std::string report;
  EXPECT_EQ(NightOnDisk(report, 50ms), night_status::kLogStillOpen) << report;
  EXPECT_NE(report.find("19890708-213005-01-download.txt: another program still has it open; "
                        "posted up to byte " +
                        std::to_string(first.size()) + ", it stays in the queue."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("chunk 1 posted, records 1 to 30."), std::string::npos) << report;
  EXPECT_TRUE(testing::Exists("vestra.nightly/queue/19890708-213005-01-download.txt"));

  // Half a record written: nothing of it is posted while the board may still end it.
  const std::string begun = "(D),ANN,1,2,A1";
  ASSERT_EQ(write(board, begun.data(), begun.size()), static_cast<ssize_t>(begun.size()));
  EXPECT_EQ(NightOnDisk(report, 50ms), night_status::kLogStillOpen) << report;
  EXPECT_EQ(report.find("chunk 2 posted"), std::string::npos) << report;

  // The board ends its record, writes more into the queued log, and lets go.
  const std::string ended = "01.ZIP,3,4,5\r\n";
  ASSERT_EQ(write(board, ended.data(), ended.size()), static_cast<ssize_t>(ended.size()));
  ASSERT_EQ(write(board, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(board);
  EXPECT_EQ(NightOnDisk(report, 50ms), 0) << report;
  EXPECT_NE(report.find("chunk 2 posted, records 31 to 61."), std::string::npos) << report;
  const std::string whole = first + "(D),ANN,1,2,A101.ZIP,3,4,5\r\n" + rest;
  EXPECT_EQ(testing::ReadFile("vestra.nightly/archive/19890708-213005-01-download.txt"), whole);

  // The same log posted by VESTRA by hand, in the same two parts.
  std::vector<std::vector<std::string>> states =
      testing::ByHand(by_hand, {first, whole.substr(first.size())});
  ASSERT_FALSE(states.empty());
  for (size_t i = 0; i < testing::kListingPaths.size(); ++i) {
    EXPECT_EQ(testing::ReadFile(testing::kListingPaths[i].substr(std::string("/board/").size())),
              states.back()[i]);
  }
}

// The check, run while the board holds its log, forecasts the status the night then ends
// with: the night posts what is ended, keeps the log queued and ends 80.
TEST(HeldLog, TheCheckForecastsTheStatusTheNightEndsWith) {
  testing::ScratchDir scratch;
  testing::NightBoard by_hand;
  for (const auto& [path, bytes] : by_hand.files.Files()) {
    testing::WriteFile(path.substr(std::string("/board/").size()), bytes);
  }
  testing::WriteFile("c/pcb/main/download.txt", NightLog(30, 1));
  int board = open("c/pcb/main/download.txt", O_WRONLY | O_APPEND);
  ASSERT_NE(board, -1);
  testing::TestPlatform platform({{'C', (std::filesystem::current_path() / "c").string()}});
  std::string check;
  ASSERT_EQ(RunCheck(testing::kNightArgs, platform.platform(), {}, check), 1) << check;
  EXPECT_NE(check.find("problem: C:\\PCB\\MAIN\\DOWNLOAD.TXT: another program has it open now"),
            std::string::npos)
      << check;
  std::string report;
  EXPECT_EQ(NightOnDisk(report, 50ms), night_status::kLogStillOpen) << report;
  EXPECT_NE(report.find("Night ended with status 80."), std::string::npos) << report;
  close(board);
}

}  // namespace
}  // namespace vestra
