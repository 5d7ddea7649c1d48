// The built programs on a board where the config file, a listing or the transaction log is
// a named pipe or a device: nothing waits on it or reads it for ever, and the run ends as
// it ends when a folder stands in that place, with the same status, screen and files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/small_board.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;

/// The dates and times of a run (the night's and the run log's), and the names made
/// from them, put as words.
std::string WithoutTimes(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex("\\d{8}-\\d{6}"), "STAMP");
  out = std::regex_replace(out, std::regex("\\d{4}-\\d\\d-\\d\\d|\\d\\d-\\d\\d-\\d{4}"), "DATE");
  return std::regex_replace(out, std::regex("\\d\\d:\\d\\d:\\d\\d"), "TIME");
}

/// The night names what it found in the log's place.
std::string NotAFile(const std::string& as_folder) {
  std::string out = std::regex_replace(as_folder, std::regex("DOWNLOAD.TXT is a folder"),
                                       "DOWNLOAD.TXT is not a file");
  // The night's first look says the same of a listing.
  return std::regex_replace(out, std::regex("\\(c/pcb/gen/dir1\\) is a folder"),
                            "(c/pcb/gen/dir1) is not a file");
}

struct Ended {
  testing::ProgramOutcome outcome;
  testing::FileTree files;
};

/// Runs program on a three-file board in a scratch folder, with what put(path) makes in
/// the place of path; what is there afterwards is left out of the files.
Ended RunWith(const char* program, const std::string& path,
              const std::function<void(const std::string&)>& put) {
  testing::ScratchDir scratch;
  testing::MakeSmallBoard();
  fs::remove(path);
  put(path);
  Ended ended;
  ended.outcome = testing::RunProgram(program, ".", testing::kSmallBoardArgs, {"VESTRA_DRIVE_C=c"},
                                      {.timeout_seconds = 20});
  ended.outcome.screen = WithoutTimes(ended.outcome.screen);
  for (const auto& [name, bytes] : testing::FilesBelow()) {
    if (name != path) ended.files[WithoutTimes(name)] = WithoutTimes(bytes);
  }
  return ended;
}

TEST(SpecialFiles, APipeOrADeviceEndsTheRunAsAFolderDoes) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> put;
  } kinds[] = {
      {"named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
      {"/dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
  };
  const auto folder = [](const std::string& path) { fs::create_directory(path); };
  for (const char* program : {VESTRA_BINARY, VESTRA_NIGHTLY_BINARY}) {
    for (const std::string place : {"c/pcb/vestra.cfg", "c/pcb/gen/dir1", "c/pcb/download.txt"}) {
      const Ended as_folder = RunWith(program, place, folder);
      for (const auto& kind : kinds) {
        SCOPED_TRACE(std::string(program) + ", " + place + " a " + kind.what);
        const Ended ended = RunWith(program, place, kind.put);
        ASSERT_EQ(ended.outcome.signal, 0) << "it hung";
        EXPECT_NE(ended.outcome.status, 0);
        EXPECT_EQ(ended.outcome.status, as_folder.outcome.status);
        EXPECT_EQ(ended.outcome.screen, NotAFile(as_folder.outcome.screen));
        testing::FileTree expected;
        for (const auto& [name, bytes] : as_folder.files) expected[name] = NotAFile(bytes);
        EXPECT_EQ(ended.files, expected);
      }
    }
  }
}

}  // namespace
}  // namespace vestra
