#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/board_paths.h"
#include "host/posix_host_files.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WriteFile;

/// The program's own names, as the run gives them.
std::vector<std::string> OwnNames() {
  return {"outfile.dat", "VESTRA.LOG", "VESTRA.ERR", "$vestra"};
}

/// A small board under the scratch folder: three spellings of one listing name, the
/// run log under another spelling, a folder where the run log and the error file have
/// two spellings each, and a file where a folder could be.
class BoardPathsTest : public ::testing::Test {
 protected:
  BoardPathsTest() {
    for (const char* name : {"DIR1", "Dir1", "dir1", "vestra.log"}) {
      WriteFile(std::string("board/PCB/GEN/") + name, "x");
    }
    for (const char* name : {"VESTRA.LOG", "vestra.log", "vestra.ERR", "Vestra.err"}) {
      WriteFile(std::string("board/PCB/TWO/") + name, "x");
    }
    WriteFile("board/PCB/file.txt", "x");
  }

  /// "<s>" in text stands for the scratch folder's absolute path.
  std::string Here(std::string text) const {
    for (size_t at; (at = text.find("<s>")) != std::string::npos;) {
      text.replace(at, 3, scratch_.path().string());
    }
    return text;
  }

  DriveLookup Drives() const {
    std::vector<std::pair<char, std::string>> drives = {
        {'C', Here("<s>/board")},   {'D', "board/PCB"},
        {'E', Here("<s>/missing")}, {'F', Here("<s>/board/PCB/file.txt")},
        {'G', Here("<s>/board/")},
    };
    return [drives](char drive) -> std::optional<std::string> {
      for (const auto& [letter, folder] : drives) {
        if (letter == drive) return folder;
      }
      return std::nullopt;
    };
  }

  ScratchDir scratch_;
  PosixHostFiles files_;
};

struct ResolveCase {
  std::string board_path;
  int error;
  std::string host_path = "";
  bool exists = false;
  std::string parent = "";
};

TEST_F(BoardPathsTest, ResolvesTheBoardsSpellings) {
  const ResolveCase cases[] = {
      // Exact spellings win; otherwise the first case variant in byte order.
      {"board\\pcb\\gen\\dir1", 0, "board/PCB/GEN/dir1", true, "board/PCB/GEN"},
      {"BOARD\\PCB\\GEN\\Dir1", 0, "board/PCB/GEN/Dir1", true, "board/PCB/GEN"},
      {"board\\pcb\\gen\\dIR1", 0, "board/PCB/GEN/DIR1", true, "board/PCB/GEN"},
      {"board/pcb/gen/new.TXT", 0, "board/PCB/GEN/new.TXT", false, "board/PCB/GEN"},
      // Drives.
      {"c:\\pcb\\gen\\dir1", 0, "<s>/board/PCB/GEN/dir1", true, "<s>/board/PCB/GEN"},
      {"C:pcb\\GEN\\DIR1", 0, "<s>/board/PCB/GEN/DIR1", true, "<s>/board/PCB/GEN"},
      {"c:", 0, "<s>/board", true, "<s>/board"},
      {"d:GEN\\new", 0, "board/PCB/GEN/new", false, "board/PCB/GEN"},
      {"g:\\pcb", 0, "<s>/board/PCB", true, "<s>/board"},
      {"z:<s>\\board\\pcb", 0, "<s>/board/PCB", true, "<s>/board"},
      {"e:\\pcb", 76},
      {"f:\\x", 76},
      {"F:", 76},
      // Without a drive: from the root or from the working directory.
      {"<s>\\BOARD\\pcb", 0, "<s>/board/PCB", true, "<s>/board"},
      {"\\", 0, "/", true, "/"},
      {"board\\nope\\dir1", 76},
      {"board\\pcb\\file.txt\\dir1", 76},
      {"board\\pcb\\file.txt\\..", 76},
      {"board\\pcb\\..\\PCB\\.\\gen", 0, "board/PCB/../PCB/./GEN", true, "board/PCB/../PCB/."},
      // Trailing blanks and empty components.
      {"board  \\pcb \\gen\\dir1  ", 0, "board/PCB/GEN/dir1", true, "board/PCB/GEN"},
      {"board\\\\pcb//gen\\/dir1\\", 0, "board/PCB/GEN/dir1", true, "board/PCB/GEN"},
      {"new file ", 0, "new file", false, "."},
      // The program's own files: one spelling when new, the host's when present.
      {"board\\pcb\\gen\\VESTRA.LOG", 0, "board/PCB/GEN/vestra.log", true, "board/PCB/GEN"},
      {"board\\pcb\\Vestra.Log", 0, "board/PCB/VESTRA.LOG", false, "board/PCB"},
      {"vestra.err", 0, "VESTRA.ERR", false, "."},
      {"OUTFILE.DAT", 0, "outfile.dat", false, "."},
      {"c:\\pcb\\$VESTRA", 0, "<s>/board/PCB/$vestra", false, "<s>/board/PCB"},
      {"c:\\pcb\\$VESTRA\\dir1", 76},
      // ... and every look-up of one goes by that spelling, whichever spelling the
      // operation gives: the exact one when present, else the first variant in byte order.
      {"board\\pcb\\two\\vestra.log", 0, "board/PCB/TWO/VESTRA.LOG", true, "board/PCB/TWO"},
      {"board\\pcb\\two\\vestra.ERR", 0, "board/PCB/TWO/Vestra.err", true, "board/PCB/TWO"},
      // Empty paths and bad bytes, the bad byte found before any missing folder.
      {"", 52},
      {"   ", 52},
      {"nope\\a\"b", 64},
      {"nope\\a*b", 64},
      {"nope\\a?b", 64},
      {"nope\\a<b", 64},
      {"nope\\a>b", 64},
      {"nope\\a|b", 64},
      {"nope\\a\x01", 64},
      {"nope\\a\tb", 64},
      {std::string("nope\\a\0b", 8), 64},
  };
  BoardPaths paths(files_, Drives(), OwnNames());
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.board_path);
    ResolvedPath resolved = paths.Resolve(Here(c.board_path));
    EXPECT_EQ(resolved.error, c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(resolved.host_path, Here(c.host_path));
    EXPECT_EQ(resolved.exists, c.exists);
    EXPECT_EQ(resolved.parent, Here(c.parent));
  }
}

TEST_F(BoardPathsTest, WithoutDrivesEveryDriveIsTheRoot) {
  BoardPaths paths(
      files_, [](char) { return std::nullopt; }, OwnNames());
  ResolvedPath resolved = paths.Resolve(Here("c:<s>\\board"));
  EXPECT_EQ(resolved.error, 0);
  EXPECT_EQ(resolved.host_path, Here("<s>/board"));
  EXPECT_EQ(paths.Resolve("c:\\").host_path, "/");
}

// The cost of a look-up does not grow with what a folder holds: a spelling that is there
// as written takes one Stat, a folder is listed only for a spelling that is missing and
// at most once, and a path resolved before takes no host call.
TEST_F(BoardPathsTest, LooksUpEachNameOnceAndListsOnlyWhereTheSpellingIsMissing) {
  for (int i = 0; i < 200; ++i) WriteFile("board/PCB/GEN/other" + std::to_string(i), "x");
  FaultyHostFiles counted(files_);
  BoardPaths paths(counted, Drives(), OwnNames());
  auto calls_of = [&](const std::string& board_path) {
    long before = counted.calls();
    paths.Resolve(board_path);
    return std::vector<std::string>(counted.log().begin() + before, counted.log().end());
  };
  using Calls = std::vector<std::string>;
  EXPECT_EQ(calls_of("board\\PCB\\GEN\\dir1"), Calls({"Stat", "Stat", "Stat", "Stat", "Stat"}));
  EXPECT_EQ(calls_of("board\\PCB\\GEN\\dir1"), Calls());
  EXPECT_EQ(calls_of("board\\PCB\\GEN\\dIR1"), Calls({"Stat", "ListDirectory"}));
  EXPECT_EQ(paths.Resolve("board\\PCB\\GEN\\dIR1").host_path, "board/PCB/GEN/DIR1");
  // Once a folder is listed, the listing answers for it.
  EXPECT_EQ(calls_of("board\\PCB\\GEN\\VESTRA.LOG"), Calls());
  EXPECT_EQ(calls_of("board\\PCB\\GEN\\new"), Calls());
  EXPECT_EQ(calls_of("board\\PCB\\new"), Calls({"Stat", "ListDirectory"}));
  EXPECT_EQ(calls_of("board\\PCB\\new"), Calls());
  EXPECT_EQ(calls_of("c:\\PCB\\GEN\\dir1"), Calls({"Stat", "Stat", "Stat"}));
  EXPECT_EQ(calls_of("c:\\PCB\\GEN\\dir1"), Calls());
}

// In a crowded folder a missing spelling of few letters is looked for by its spellings
// in case, not by listing the folder; the answers are those a listing gives: the exact
// name, else the first in byte order that differs only in case (a link whose target is
// gone counts, as it does in a listing), else the spelling as given, not there.
TEST_F(BoardPathsTest, ACrowdedFolderIsLookedIntoByTheSpellingsOfAName) {
  const std::string folder = "board/PCB/BIG/";
  // Names of their own until the host gives the folder a size that calls for it.
  const std::string filler(60, 'f');
  auto folder_size = [&] {
    HostStat stat;
    files_.Stat(folder, &stat);
    return stat.size;
  };
  for (int i = 0; i < 20000 && (i == 0 || folder_size() < 128 * 1024); i += 100) {
    for (int j = i; j < i + 100; ++j) WriteFile(folder + filler + std::to_string(j), "x");
  }
  ASSERT_GE(folder_size(), 128u * 1024);
  for (const char* name : {"aB", "AB", "Zq1"}) WriteFile(folder + name, "x");
  fs::create_symlink("gone", folder + "Lnk");
  FaultyHostFiles counted(files_);
  BoardPaths paths(counted, Drives(), OwnNames());
  const struct {
    const char* board_path;
    const char* host_path;
    bool exists;
  } cases[] = {
      {"board\\PCB\\BIG\\ab", "board/PCB/BIG/AB", true},
      {"board\\PCB\\BIG\\Zq1", "board/PCB/BIG/Zq1", true},
      {"board\\PCB\\BIG\\zQ1", "board/PCB/BIG/Zq1", true},
      {"board\\PCB\\BIG\\lnk", "board/PCB/BIG/Lnk", true},
      {"board\\PCB\\BIG\\cd-1", "board/PCB/BIG/cd-1", false},
  };
  for (const auto& c : cases) {
    ResolvedPath resolved = paths.Resolve(c.board_path);
    EXPECT_EQ(resolved.error, 0) << c.board_path;
    EXPECT_EQ(resolved.host_path, c.host_path) << c.board_path;
    EXPECT_EQ(resolved.exists, c.exists) << c.board_path;
  }
  EXPECT_EQ(std::count(counted.log().begin(), counted.log().end(), "ListDirectory"), 0);
  // What the run makes is seen by the next look-up.
  paths.NoteMade(paths.Resolve("board\\PCB\\BIG\\cd-1"));
  WriteFile(folder + "cd-1", "x");
  EXPECT_TRUE(paths.Resolve("board\\PCB\\BIG\\CD-1").exists);
  // So is what it removes, and the spellings a probe found are not looked for again:
  // one look at the spelling as given.
  paths.NoteRemoved(paths.Resolve("board\\PCB\\BIG\\cd-1"));
  ASSERT_EQ(std::remove((folder + "cd-1").c_str()), 0);
  const long before = counted.calls();
  ResolvedPath gone = paths.Resolve("board\\PCB\\BIG\\Cd-1");
  EXPECT_FALSE(gone.exists);
  EXPECT_EQ(gone.host_path, "board/PCB/BIG/Cd-1");
  EXPECT_EQ(std::vector<std::string>(counted.log().begin() + before, counted.log().end()),
            std::vector<std::string>({"Stat"}));
}

// What the run makes and removes itself is seen by the look-ups that follow, in a folder
// already listed as in one that is not.
TEST_F(BoardPathsTest, NamesTheRunMakesAndRemovesAreSeen) {
  BoardPaths paths(files_, Drives(), OwnNames());
  const struct {
    std::string base;
    bool listed;
  } folders[] = {{"board\\PCB\\GEN\\", true}, {"board\\PCB\\", false}};
  for (const auto& [base, listed] : folders) {
    SCOPED_TRACE(base);
    if (listed) {
      EXPECT_FALSE(paths.Resolve(base + "Missing").exists);
    }
    ResolvedPath made = paths.Resolve(base + "Made");
    ASSERT_FALSE(made.exists);
    WriteFile(made.host_path, "x");
    paths.NoteMade(made);
    EXPECT_TRUE(paths.Resolve(base + "Made").exists);
    ResolvedPath other_case = paths.Resolve(base + "MADE");
    EXPECT_TRUE(other_case.exists);
    EXPECT_EQ(other_case.host_path, made.host_path);
    ASSERT_EQ(std::remove(made.host_path.c_str()), 0);
    paths.NoteRemoved(made);
    EXPECT_FALSE(paths.Resolve(base + "MADE").exists);
    EXPECT_FALSE(paths.Resolve(base + "Made").exists);
  }
  // A case variant that the run removes gives way to the next one in byte order.
  ResolvedPath dir1 = paths.Resolve("board\\PCB\\GEN\\dIR1");
  ASSERT_EQ(dir1.host_path, "board/PCB/GEN/DIR1");
  ASSERT_EQ(std::remove(dir1.host_path.c_str()), 0);
  paths.NoteRemoved(dir1);
  EXPECT_EQ(paths.Resolve("board\\PCB\\GEN\\dIR1").host_path, "board/PCB/GEN/Dir1");
}

// The own names are what the board paths are given, not what they know.
TEST_F(BoardPathsTest, OwnNamesAreTheOnesGiven) {
  BoardPaths paths(files_, Drives(), {"Own.Txt"});
  EXPECT_EQ(paths.Resolve("OWN.TXT").host_path, "Own.Txt");
  EXPECT_EQ(paths.Resolve("vestra.err").host_path, "vestra.err");
  EXPECT_EQ(paths.Resolve("board\\pcb\\two\\vestra.log").host_path, "board/PCB/TWO/vestra.log");
}

TEST_F(BoardPathsTest, HostErrorsOnTheWay) {
  const struct {
    std::string board_path;
    // The failing call: the n-th of that name (from 1), once or from then on.
    const char* call;
    int nth;
    HostError err;
    bool persistent;
    int error;
    std::string host_path;
  } cases[] = {
      {"board\\pcb\\gen\\dir1", "ListDirectory", 1, HostError::kTooMany, false, 67, ""},
      {"board\\pcb\\gen\\dir1", "ListDirectory", 2, HostError::kOther, false, 57, ""},
      // A folder that may be passed but not listed still lets the exact spelling through.
      {"board\\PCB\\GEN\\dir1", "Stat", 1, HostError::kDenied, true, 75, ""},
      {"board\\PCB\\GEN\\new", "ListDirectory", 1, HostError::kDenied, false, 0,
       "board/PCB/GEN/new"},
      {"board\\pcb\\gen\\dir1", "ListDirectory", 1, HostError::kDenied, false, 76, ""},
      {"c:\\pcb", "Stat", 1, HostError::kDenied, false, 75, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board_path + " failing " + c.call + " " + std::to_string(c.nth));
    // A clean look-up first, to find the number of the call to fail.
    FaultyHostFiles counted(files_);
    BoardPaths(counted, Drives(), OwnNames()).Resolve(c.board_path);
    long fail_at = 0;
    for (int seen = 0; fail_at < static_cast<long>(counted.log().size()) && seen < c.nth;) {
      if (counted.log()[static_cast<size_t>(fail_at++)] == c.call) ++seen;
    }
    FaultyHostFiles failing(files_);
    failing.FailAt(fail_at, c.err, c.persistent);
    BoardPaths paths(failing, Drives(), OwnNames());
    ResolvedPath resolved = paths.Resolve(c.board_path);
    EXPECT_EQ(resolved.error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(resolved.host_path, c.host_path);
    }
  }
}

TEST(EnvironmentDrivesTest, ReadsTheDriveVariable) {
  setenv("VESTRA_DRIVE_Q", "/srv/bbs", 1);
  unsetenv("VESTRA_DRIVE_R");
  setenv("VESTRA_DRIVE_S", "", 1);
  DriveLookup drives = EnvironmentDrives();
  EXPECT_EQ(drives('Q'), "/srv/bbs");
  EXPECT_EQ(drives('R'), std::nullopt);
  EXPECT_EQ(drives('S'), std::nullopt);
  unsetenv("VESTRA_DRIVE_Q");
  unsetenv("VESTRA_DRIVE_S");
}

}  // namespace
}  // namespace vestra
