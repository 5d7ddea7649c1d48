#include "textio/open_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/system.h"
#include "support/test_support.h"
#include "textio/channels.h"

namespace vestra {
namespace {

using testing::EndCodeOf;
using testing::RecordingTrap;
using testing::ScratchDir;
using testing::WriteFile;

/// What the rules answer, looking only, is what opening and making then raise.
TEST(OpenRules, AnswerWhatTheChannelsThenRaiseAndChangeNothing) {
  ScratchDir dir;
  std::unique_ptr<HostFiles> files = SystemHostFiles();
  WriteFile("there.txt", "x\r\n");
  WriteFile("locked.txt", "x\r\n");
  testing::MakeReadOnly("locked.txt");
  std::filesystem::create_directories("folder/inside");
  WriteFile("afile", "x");
  std::filesystem::create_directory("shut");
  testing::MakeReadOnly("shut");
  const bool shut = testing::IsReadOnly("shut");
  struct Case {
    const char* path;
    FileMode mode;
    int code;
  };
  const Case opens[] = {
      {"", FileMode::kReading, code::kBadFileNumber},
      {"a?b", FileMode::kWriting, code::kBadFileName},
      {"no\\x.txt", FileMode::kWriting, code::kPathNotFound},
      {"afile\\x.txt", FileMode::kReading, code::kPathNotFound},
      {"nothere.txt", FileMode::kReading, code::kFileNotFound},
      {"folder", FileMode::kReading, code::kAccessDenied},
      {"FOLDER\\inside", FileMode::kWriting, code::kAccessDenied},
      {"locked.txt", FileMode::kAppending, code::kAccessDenied},
      {"locked.txt", FileMode::kReading, 0},
      {"there.txt", FileMode::kAppending, 0},
      {"new.txt", FileMode::kWriting, 0},
      {"shut\\new.txt", FileMode::kWriting, shut ? code::kAccessDenied : 0},
  };
  const Case makes[] = {
      {"folder", FileMode::kWriting, code::kAccessDenied},
      {"no\\sub", FileMode::kWriting, code::kPathNotFound},
      {"afile\\sub", FileMode::kWriting, code::kPathNotFound},
      {"shut\\sub", FileMode::kWriting, shut ? code::kAccessDenied : 0},
      {"sub", FileMode::kWriting, 0},
  };
  const testing::FileTree before = testing::FilesBelow();
  {
    BoardPaths paths(*files, [](char) { return std::optional<std::string>(); }, {});
    OpenRules rules(*files, paths);
    for (const Case& c : opens) EXPECT_EQ(rules.OpenCode(c.path, c.mode), c.code) << c.path;
    for (const Case& c : makes) EXPECT_EQ(rules.MakeDirectoryCode(c.path), c.code) << c.path;
  }
  EXPECT_EQ(testing::FilesBelow(), before);
  EXPECT_FALSE(std::filesystem::exists("new.txt"));
  EXPECT_FALSE(std::filesystem::exists("sub"));

  BoardPaths paths(*files, [](char) { return std::optional<std::string>(); }, {});
  RecordingTrap trap;
  Channels channels(*files, paths, trap);
  auto raised = [&](auto&& body) {
    const long passed = trap.passed_over();
    const size_t codes = trap.codes.size();
    if (int ended = EndCodeOf(body); ended != 0) return ended;
    if (trap.passed_over() != passed) return static_cast<int>(code::kAccessDenied);
    return trap.codes.size() == codes ? 0 : trap.codes.back();
  };
  for (const Case& c : opens) {
    EXPECT_EQ(raised([&] { channels.OpenFile(c.path, 1, c.mode); }), c.code) << c.path;
    channels.CloseFile(1);
  }
  for (const Case& c : makes) {
    EXPECT_EQ(raised([&] { channels.MakeDirectory(c.path); }), c.code) << c.path;
  }
  testing::MakeWritable("shut");
}

}  // namespace
}  // namespace vestra
