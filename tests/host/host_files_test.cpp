#include "host/host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/system.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

std::string ReadAll(HostFiles& files, int handle) {
  std::string bytes;
  char buffer[3];
  size_t got = 0;
  do {
    EXPECT_EQ(files.Read(handle, buffer, sizeof buffer, &got), HostError::kNone);
    bytes.append(buffer, got);
  } while (got > 0);
  return bytes;
}

TEST(HostFilesTest, StatTellsFoldersAndIdentity) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  HostFiles& files = *host;
  WriteFile("a", "x");
  WriteFile("b", "x");
  std::filesystem::create_directory("d");
  std::filesystem::create_hard_link("a", "d/same");

  HostStat a, same, b, d;
  ASSERT_EQ(files.Stat("a", &a), HostError::kNone);
  ASSERT_EQ(files.Stat("./d/../d/same", &same), HostError::kNone);
  ASSERT_EQ(files.Stat("b", &b), HostError::kNone);
  ASSERT_EQ(files.Stat("d", &d), HostError::kNone);
  EXPECT_TRUE(d.is_directory);
  EXPECT_EQ(a.identity, same.identity);
  EXPECT_NE(a.identity, b.identity);
  EXPECT_EQ(files.Stat("missing", &a), HostError::kMissing);
  EXPECT_EQ(files.Stat("a/x", &a), HostError::kMissingFolder);
}

// A name under a folder that is not there is a missing name, on every host, as it is to a
// look that takes "missing" for "not there yet" (a board that has had no night); a file
// on the way is a folder on the way that is not one.
TEST(HostFilesTest, ANameUnderAMissingFolderIsMissing) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  HostFiles& files = *host;
  WriteFile("a", "x");
  std::filesystem::create_directory("d");
  HostStat stat;
  std::vector<std::string> names;
  int handle = -1;
  for (const char* path : {"none/x", "none/deeper/x", "d/none/x"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(files.Stat(path, &stat), HostError::kMissing);
    EXPECT_EQ(files.ListDirectory(path, &names), HostError::kMissing);
    EXPECT_EQ(files.Open(path, HostOpenMode::kRead, &handle), HostError::kMissing);
    EXPECT_EQ(files.Remove(path), HostError::kMissing);
  }
  for (const char* path : {"a/x", "a/deeper/x"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(files.Stat(path, &stat), HostError::kMissingFolder);
    EXPECT_EQ(files.Open(path, HostOpenMode::kRead, &handle), HostError::kMissingFolder);
  }
}

TEST(HostFilesTest, OpenModesTruncateAppendAndRead) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  HostFiles& files = *host;
  WriteFile("f", "old contents");
  int handle = -1;

  ASSERT_EQ(files.Open("f", HostOpenMode::kWriteTruncate, &handle), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  EXPECT_EQ(ReadFile("f"), "");

  ASSERT_EQ(files.Open("f", HostOpenMode::kWriteTruncate, &handle), HostError::kNone);
  EXPECT_EQ(files.Write(handle, "hello", 5), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);

  // Appending reads the old bytes back and may cut them, but every write goes at the end.
  ASSERT_EQ(files.Open("f", HostOpenMode::kAppend, &handle), HostError::kNone);
  char buffer[8];
  size_t got = 0;
  EXPECT_EQ(files.ReadAt(handle, 1, buffer, 3, &got), HostError::kNone);
  EXPECT_EQ(std::string(buffer, got), "ell");
  EXPECT_EQ(files.Truncate(handle, 4), HostError::kNone);
  EXPECT_EQ(files.Write(handle, "!!", 2), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  EXPECT_EQ(ReadFile("f"), "hell!!");

  ASSERT_EQ(files.Open("f", HostOpenMode::kRead, &handle), HostError::kNone);
  EXPECT_EQ(ReadAll(files, handle), "hell!!");
  EXPECT_NE(files.Write(handle, "x", 1), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);

  ASSERT_EQ(files.Open("new", HostOpenMode::kAppend, &handle), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  EXPECT_TRUE(testing::Exists("new"));

  EXPECT_EQ(files.Open("missing", HostOpenMode::kRead, &handle), HostError::kMissing);
  EXPECT_EQ(handle, -1);
}

// The copy goes where writes go (after what was written, at the end of a file opened
// for appending, where the kernel will not copy), the source's position stays, and a
// source that ends early is a device error.
TEST(HostFilesTest, CopyRangeWritesTheBytesOfAnotherFile) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  HostFiles& files = *host;
  WriteFile("from", "0123456789");
  WriteFile("appended", "old ");
  int from = -1, to = -1, appended = -1;
  ASSERT_EQ(files.Open("from", HostOpenMode::kRead, &from), HostError::kNone);
  ASSERT_EQ(files.Open("to", HostOpenMode::kWriteTruncate, &to), HostError::kNone);
  ASSERT_EQ(files.Open("appended", HostOpenMode::kAppend, &appended), HostError::kNone);
  EXPECT_EQ(files.Write(to, "<", 1), HostError::kNone);
  EXPECT_EQ(files.CopyRange(from, 2, 5, to), HostError::kNone);
  EXPECT_EQ(files.Write(to, ">", 1), HostError::kNone);
  EXPECT_EQ(files.CopyRange(from, 7, 3, appended), HostError::kNone);
  EXPECT_EQ(files.CopyRange(from, 8, 5, to), HostError::kOther);
  EXPECT_EQ(ReadAll(files, from), "0123456789");
  for (int handle : {from, to, appended}) EXPECT_EQ(files.Close(handle), HostError::kNone);
  EXPECT_EQ(ReadFile("to").substr(0, 7), "<23456>");
  EXPECT_EQ(ReadFile("appended"), "old 789");
}

// Room set aside is no part of the file: the bytes and the size are what was written,
// whether the host set the room aside or not.
TEST(HostFilesTest, ReservedRoomLeavesBytesAndSizeAlone) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  HostFiles& files = *host;
  int handle = -1;
  ASSERT_EQ(files.Open("copy", HostOpenMode::kWriteTruncate, &handle), HostError::kNone);
  EXPECT_EQ(files.Write(handle, "abc", 3), HostError::kNone);
  files.Reserve(handle, 1 << 20);
  EXPECT_EQ(files.Write(handle, "def", 3), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  HostStat stat;
  ASSERT_EQ(files.Stat("copy", &stat), HostError::kNone);
  EXPECT_EQ(stat.size, 6u);
  EXPECT_EQ(ReadFile("copy"), "abcdef");
}

TEST(HostFilesTest, DirectoriesAndRemoval) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  HostFiles& files = *host;
  EXPECT_EQ(files.MakeDirectory("d"), HostError::kNone);
  EXPECT_EQ(files.MakeDirectory("d"), HostError::kDenied);
  WriteFile("d/one", "");
  WriteFile("d/Two", "");

  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory("d", &names), HostError::kNone);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Two", "one"}));
  EXPECT_EQ(files.ListDirectory("d/one", &names), HostError::kMissingFolder);

  EXPECT_EQ(files.Remove("d/one"), HostError::kNone);
  EXPECT_FALSE(testing::Exists("d/one"));
  EXPECT_EQ(files.Remove("d/one"), HostError::kMissing);
  EXPECT_NE(files.Remove("d"), HostError::kNone);
}

/// Makes one call of every operation on a fresh file, the results in order.
std::vector<HostError> CallEveryOperation(HostFiles& files) {
  std::vector<HostError> results;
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
  results.push_back(files.SyncFile(handle));
  results.push_back(files.Close(handle));
  results.push_back(files.Stat("f", &stat));
  results.push_back(files.ListDirectory(".", &names));
  results.push_back(files.MakeDirectory("d"));
  results.push_back(files.SyncFolder("d"));
  results.push_back(files.Rename("f", "g"));
  results.push_back(files.StatLink("g", &stat));
  results.push_back(files.Remove("g"));
  results.push_back(files.LockFolder("d", &handle));
  results.push_back(files.SyncFile(handle));
  return results;
}

// The night asks this before it reads a log that a board may still be writing.
TEST(HostFilesTest, TellsWhetherAFileIsHeldOpen) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  WriteFile("log", "x");
  int writer = -1;
  ASSERT_EQ(host->Open("log", HostOpenMode::kAppend, &writer), HostError::kNone);
  HeldOpen held = HeldOpen::kNo;
  EXPECT_EQ(host->HeldOpenElsewhere("log", &held), HostError::kNone);
  EXPECT_NE(held, HeldOpen::kNo);
  EXPECT_EQ(host->Close(writer), HostError::kNone);
  EXPECT_EQ(host->HeldOpenElsewhere("log", &held), HostError::kNone);
  EXPECT_NE(held, HeldOpen::kYes);
  EXPECT_EQ(host->HeldOpenElsewhere("missing", &held), HostError::kMissing);
}

// A night that finds a folder held blocks on its lock: it has the lock as soon as the
// holder lets go, and gives up no sooner and not much later than asked.
TEST(HostFilesTest, AFolderLockIsWaitedForAtMostTheTimeAsked) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  ScratchDir scratch;
  std::filesystem::create_directory("d");
  std::unique_ptr<HostFiles> holder = SystemHostFiles();
  std::unique_ptr<HostFiles> waiter = SystemHostFiles();
  int held = -1;
  Clock::time_point start = Clock::now();
  ASSERT_EQ(holder->LockFolderWaiting("d", 10s, &held), HostError::kNone);
  EXPECT_LT(Clock::now() - start, 500ms);

  int lock = -1;
  EXPECT_EQ(waiter->LockFolderWaiting("d", 0ms, &lock), HostError::kLocked);
  start = Clock::now();
  EXPECT_EQ(waiter->LockFolderWaiting("d", 300ms, &lock), HostError::kLocked);
  // The host's timer counts in its own ticks, which the test's clock may read as a hair
  // less (299.9 ms under Wine).
  EXPECT_GE(Clock::now() - start, 295ms);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(lock, -1);

  Clock::time_point released;
  std::thread lets_go([&] {
    std::this_thread::sleep_for(300ms);
    released = Clock::now();
    EXPECT_EQ(holder->Close(held), HostError::kNone);
  });
  const HostError waited = waiter->LockFolderWaiting("d", 10s, &lock);
  const Clock::time_point taken = Clock::now();
  lets_go.join();
  ASSERT_EQ(waited, HostError::kNone);
  EXPECT_LT(taken - released, 250ms);
  EXPECT_EQ(holder->LockFolder("d", &held), HostError::kLocked);
  EXPECT_EQ(waiter->Close(lock), HostError::kNone);
}

TEST(HostFilesTest, RealPathNamesTheSameFile) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  WriteFile("d/log", "x");
  std::string real;
  ASSERT_EQ(host->RealPath("d/log", &real), HostError::kNone);
  HostStat asked;
  HostStat found;
  ASSERT_EQ(host->Stat("d/log", &asked), HostError::kNone);
  ASSERT_EQ(host->Stat(real, &found), HostError::kNone);
  EXPECT_EQ(found.identity, asked.identity);
  EXPECT_EQ(host->RealPath("d/missing", &real), HostError::kMissing);
}

TEST(FaultyHostFilesTest, CountsAndNamesEveryCall) {
  ScratchDir scratch;
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  FaultyHostFiles files(*host);
  EXPECT_EQ(CallEveryOperation(files), std::vector<HostError>(16, HostError::kNone));
  EXPECT_EQ(files.calls(), 16);
  EXPECT_EQ(files.log(), (std::vector<std::string>{
                             "Open", "Write", "ReadAt", "Read", "Truncate", "SyncFile", "Close",
                             "Stat", "ListDirectory", "MakeDirectory", "SyncFolder", "Rename",
                             "StatLink", "Remove", "LockFolder", "SyncFile"}));

  // Calls of every kind count towards the one that fails. A fresh folder: the lock of the
  // first is still held.
  ScratchDir again;
  FaultyHostFiles failing(*host);
  failing.FailAt(8, HostError::kTooMany);
  std::vector<HostError> expected(16, HostError::kNone);
  expected[7] = HostError::kTooMany;
  EXPECT_EQ(CallEveryOperation(failing), expected);
}

TEST(FaultyHostFilesTest, FailsTheChosenCallOnceOrFromThenOn) {
  constexpr HostError kOk = HostError::kNone;
  constexpr HostError kIo = HostError::kOther;
  const struct {
    long fail_at;
    bool persistent;
    std::vector<HostError> expected;
  } cases[] = {
      {0, false, {kOk, kOk, kOk, kOk}},
      {2, false, {kOk, kIo, kOk, kOk}},
      {2, true, {kOk, kIo, kIo, kIo}},
      {4, true, {kOk, kOk, kOk, kIo}},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    WriteFile("f", "x");
    std::unique_ptr<HostFiles> host = SystemHostFiles();
    FaultyHostFiles files(*host);
    files.FailAt(c.fail_at, HostError::kOther, c.persistent);
    std::vector<HostError> results;
    HostStat stat;
    for (int i = 0; i < 4; ++i) results.push_back(files.Stat("f", &stat));
    EXPECT_EQ(results, c.expected) << "fail at " << c.fail_at;
    EXPECT_EQ(files.calls(), 4);
  }
}

TEST(FaultyHostFilesTest, AFailedCallLeavesTheFilesAlone) {
  ScratchDir scratch;
  WriteFile("f", "keep");
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  int handle = -1;
  ASSERT_EQ(host->Open("f", HostOpenMode::kAppend, &handle), HostError::kNone);
  FaultyHostFiles files(*host);
  files.FailAt(1, HostError::kFull, true);

  int other = 0;
  EXPECT_EQ(files.Open("f", HostOpenMode::kWriteTruncate, &other), HostError::kFull);
  EXPECT_EQ(other, -1);
  EXPECT_EQ(files.Write(handle, "xy", 2), HostError::kFull);
  EXPECT_EQ(files.Truncate(handle, 0), HostError::kFull);
  EXPECT_EQ(files.Remove("f"), HostError::kFull);
  EXPECT_EQ(files.MakeDirectory("d"), HostError::kFull);
  EXPECT_EQ(ReadFile("f"), "keep");
  EXPECT_FALSE(testing::Exists("d"));

  // As on the host, a close that reports a failure has still let go of the handle.
  EXPECT_EQ(files.Close(handle), HostError::kFull);
  EXPECT_NE(host->Close(handle), HostError::kNone);
  EXPECT_EQ(files.calls(), 6);
}

}  // namespace
}  // namespace vestra
