#include "host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vestra {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

TEST(ErrorCodeFromErrnoTest, MapsEachHostErrorToTheBoardsCode) {
  const struct {
    int err;
    int expected;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76},      {ELOOP, 76},  {EACCES, 75}, {EPERM, 75},  {EROFS, 75},
      {EISDIR, 75}, {EEXIST, 75},       {ENOSPC, 61}, {EDQUOT, 61}, {ENFILE, 67}, {EMFILE, 67},
      {EIO, 57},    {ENAMETOOLONG, 64}, {EBUSY, 57},  {EINVAL, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeFromErrno(c.err), c.expected) << "errno " << c.err;
  }
}

std::string ReadAll(HostFiles& files, int handle) {
  std::string bytes;
  char buffer[3];
  size_t got = 0;
  do {
    EXPECT_EQ(files.Read(handle, buffer, sizeof buffer, &got), 0);
    bytes.append(buffer, got);
  } while (got > 0);
  return bytes;
}

TEST(PosixHostFilesTest, WritableMeansAnyWriteBitWhoeverRuns) {
  ScratchDir scratch;
  PosixHostFiles files;
  WriteFile("f", "abc");
  const struct {
    mode_t mode;
    bool writable;
  } cases[] = {{0644, true},  {0200, true},  {0020, true}, {0002, true},
               {0444, false}, {0555, false}, {0000, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(chmod("f", c.mode), 0);
    HostStat stat;
    ASSERT_EQ(files.Stat("f", &stat), 0);
    EXPECT_EQ(stat.writable, c.writable) << std::oct << c.mode;
    EXPECT_FALSE(stat.is_directory);
    EXPECT_EQ(stat.size, 3u);
  }
}

TEST(PosixHostFilesTest, StatTellsFoldersAndIdentity) {
  ScratchDir scratch;
  PosixHostFiles files;
  WriteFile("a", "x");
  WriteFile("b", "x");
  std::filesystem::create_directory("d");
  std::filesystem::create_hard_link("a", "d/same");

  HostStat a, same, b, d;
  ASSERT_EQ(files.Stat("a", &a), 0);
  ASSERT_EQ(files.Stat("./d/../d/same", &same), 0);
  ASSERT_EQ(files.Stat("b", &b), 0);
  ASSERT_EQ(files.Stat("d", &d), 0);
  EXPECT_TRUE(d.is_directory);
  EXPECT_EQ(a.device, same.device);
  EXPECT_EQ(a.inode, same.inode);
  EXPECT_NE(a.inode, b.inode);
  EXPECT_EQ(files.Stat("missing", &a), ENOENT);
  EXPECT_EQ(files.Stat("a/x", &a), ENOTDIR);
}

TEST(PosixHostFilesTest, OpenModesTruncateAppendAndRead) {
  ScratchDir scratch;
  PosixHostFiles files;
  WriteFile("f", "old contents");
  int handle = -1;

  ASSERT_EQ(files.Open("f", HostOpenMode::kWriteTruncate, &handle), 0);
  EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(ReadFile("f"), "");

  ASSERT_EQ(files.Open("f", HostOpenMode::kWriteTruncate, &handle), 0);
  EXPECT_EQ(files.Write(handle, "hello", 5), 0);
  EXPECT_EQ(files.Close(handle), 0);

  // Appending reads the old bytes back and may cut them, but every write goes at the end.
  ASSERT_EQ(files.Open("f", HostOpenMode::kAppend, &handle), 0);
  char buffer[8];
  size_t got = 0;
  EXPECT_EQ(files.ReadAt(handle, 1, buffer, 3, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "ell");
  EXPECT_EQ(files.Truncate(handle, 4), 0);
  EXPECT_EQ(files.Write(handle, "!!", 2), 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(ReadFile("f"), "hell!!");

  ASSERT_EQ(files.Open("f", HostOpenMode::kRead, &handle), 0);
  EXPECT_EQ(ReadAll(files, handle), "hell!!");
  EXPECT_EQ(files.Write(handle, "x", 1), EBADF);
  EXPECT_EQ(files.Close(handle), 0);

  ASSERT_EQ(files.Open("new", HostOpenMode::kAppend, &handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_TRUE(testing::Exists("new"));

  EXPECT_EQ(files.Open("missing", HostOpenMode::kRead, &handle), ENOENT);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(files.Open("nodir/f", HostOpenMode::kWriteTruncate, &handle), ENOENT);
}

TEST(PosixHostFilesTest, DirectoriesAndRemoval) {
  ScratchDir scratch;
  PosixHostFiles files;
  EXPECT_EQ(files.MakeDirectory("d"), 0);
  EXPECT_EQ(files.MakeDirectory("d"), EEXIST);
  EXPECT_EQ(files.MakeDirectory("nodir/d"), ENOENT);
  WriteFile("d/one", "");
  WriteFile("d/Two", "");

  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory("d", &names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Two", "one"}));
  EXPECT_EQ(files.ListDirectory("d/one", &names), ENOTDIR);
  EXPECT_EQ(files.ListDirectory("missing", &names), ENOENT);

  EXPECT_EQ(files.Remove("d/one"), 0);
  EXPECT_FALSE(testing::Exists("d/one"));
  EXPECT_EQ(files.Remove("d/one"), ENOENT);
  EXPECT_NE(files.Remove("d"), 0);

  std::string cwd;
  ASSERT_EQ(files.WorkingDirectory(&cwd), 0);
  EXPECT_EQ(cwd, std::filesystem::current_path().string());
}

/// Makes one call of every operation on a fresh file, the results in order.
std::vector<int> CallEveryOperation(HostFiles& files) {
  std::vector<int> results;
  HostStat stat;
  std::vector<std::string> names;
  int handle = -1;
  char buffer[4];
  size_t got = 0;
  results.push_back(files.Open("f", HostOpenMode::kAppend, &handle));
  results.push_back(files.Write(handle, "abcd", 4));
  results.push_back(files.ReadAt(handle, 0, buffer, 4, &got));
  results.push_back(files.Read(handle, buffer, 4, &got));
  results.push_back(files.Truncate(handle, 2));
  results.push_back(files.Close(handle));
  results.push_back(files.Stat("f", &stat));
  results.push_back(files.ListDirectory(".", &names));
  results.push_back(files.MakeDirectory("d"));
  results.push_back(files.Remove("f"));
  std::string cwd;
  results.push_back(files.WorkingDirectory(&cwd));
  return results;
}

TEST(FaultyHostFilesTest, CountsAndNamesEveryCall) {
  ScratchDir scratch;
  PosixHostFiles posix;
  FaultyHostFiles files(posix);
  EXPECT_EQ(CallEveryOperation(files), std::vector<int>(11, 0));
  EXPECT_EQ(files.calls(), 11);
  EXPECT_EQ(files.log(), (std::vector<std::string>{"Open", "Write", "ReadAt", "Read", "Truncate",
                                                   "Close", "Stat", "ListDirectory",
                                                   "MakeDirectory", "Remove", "WorkingDirectory"}));

  // Calls of every kind count towards the one that fails.
  std::filesystem::remove("d");
  FaultyHostFiles failing(posix);
  failing.FailAt(8, EMFILE);
  std::vector<int> expected(11, 0);
  expected[7] = EMFILE;
  EXPECT_EQ(CallEveryOperation(failing), expected);
}

TEST(FaultyHostFilesTest, FailsTheChosenCallOnceOrFromThenOn) {
  const struct {
    long fail_at;
    bool persistent;
    std::vector<int> expected;
  } cases[] = {
      {0, false, {0, 0, 0, 0}},
      {2, false, {0, EIO, 0, 0}},
      {2, true, {0, EIO, EIO, EIO}},
      {4, true, {0, 0, 0, EIO}},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    WriteFile("f", "x");
    PosixHostFiles posix;
    FaultyHostFiles files(posix);
    files.FailAt(c.fail_at, EIO, c.persistent);
    std::vector<int> results;
    HostStat stat;
    for (int i = 0; i < 4; ++i) results.push_back(files.Stat("f", &stat));
    EXPECT_EQ(results, c.expected) << "fail at " << c.fail_at;
    EXPECT_EQ(files.calls(), 4);
  }
}

TEST(FaultyHostFilesTest, AFailedCallLeavesTheFilesAlone) {
  ScratchDir scratch;
  WriteFile("f", "keep");
  PosixHostFiles posix;
  int handle = -1;
  ASSERT_EQ(posix.Open("f", HostOpenMode::kAppend, &handle), 0);
  FaultyHostFiles files(posix);
  files.FailAt(1, ENOSPC, true);

  int other = 0;
  EXPECT_EQ(files.Open("f", HostOpenMode::kWriteTruncate, &other), ENOSPC);
  EXPECT_EQ(other, -1);
  EXPECT_EQ(files.Write(handle, "xy", 2), ENOSPC);
  EXPECT_EQ(files.Truncate(handle, 0), ENOSPC);
  EXPECT_EQ(files.Remove("f"), ENOSPC);
  EXPECT_EQ(files.MakeDirectory("d"), ENOSPC);
  EXPECT_EQ(ReadFile("f"), "keep");
  EXPECT_FALSE(testing::Exists("d"));

  // As on the host, a close that reports a failure has still let go of the handle.
  EXPECT_EQ(files.Close(handle), ENOSPC);
  EXPECT_EQ(fcntl(handle, F_GETFD), -1);
  EXPECT_EQ(files.calls(), 6);
}

}  // namespace
}  // namespace vestra
