// What only a Windows host has: its error codes, the read-only attribute, sharing modes
// that deny another program, the lock file, UTF-16 names and the machine's drives.

#include "host/win32_host_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/board_paths.h"
#include "host/win32_errors.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

TEST(Win32HostErrorTest, MapsEachErrorToTheCodeLinuxGives) {
  const struct {
    DWORD error;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 53},
      {ERROR_PATH_NOT_FOUND, 76},
      {ERROR_INVALID_DRIVE, 76},
      {ERROR_BAD_NETPATH, 76},
      {ERROR_ACCESS_DENIED, 75},
      {ERROR_WRITE_PROTECT, 75},
      {ERROR_ALREADY_EXISTS, 75},
      {ERROR_FILE_EXISTS, 75},
      {ERROR_DISK_FULL, 61},
      {ERROR_HANDLE_DISK_FULL, 61},
      {1295, 61},
      {ERROR_TOO_MANY_OPEN_FILES, 67},
      {ERROR_INVALID_NAME, 64},
      {ERROR_FILENAME_EXCED_RANGE, 64},
      {ERROR_SHARING_VIOLATION, 70},
      {ERROR_LOCK_VIOLATION, 70},
      {ERROR_CRC, 57},
      {ERROR_NOT_READY, 57},
      {ERROR_GEN_FAILURE, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeOf(HostErrorFromWin32(c.error)), c.code) << "Win32 error " << c.error;
  }
  EXPECT_EQ(HostErrorFromWin32(ERROR_SUCCESS), HostError::kNone);
}

// Read-only is the attribute, which the program then keeps for whoever runs it.
TEST(Win32HostFilesTest, ReadOnlyIsTheAttribute) {
  ScratchDir scratch;
  Win32HostFiles files;
  WriteFile("f", "abc");
  HostStat stat;
  ASSERT_EQ(files.Stat("f", &stat), HostError::kNone);
  EXPECT_FALSE(stat.read_only);
  ASSERT_TRUE(SetFileAttributesW(L"f", FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(files.Stat("f", &stat), HostError::kNone);
  EXPECT_TRUE(stat.read_only);
  SetFileAttributesW(L"f", FILE_ATTRIBUTE_NORMAL);
}

// A file with the read-only attribute may not be written; a folder is taken as writable,
// since only trying tells what its access list allows.
TEST(Win32HostFilesTest, MayWriteAFileWithoutTheReadOnlyAttribute) {
  ScratchDir scratch;
  Win32HostFiles files;
  WriteFile("f", "abc");
  EXPECT_EQ(files.MayWrite("f"), HostError::kNone);
  ASSERT_TRUE(SetFileAttributesW(L"f", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(files.MayWrite("f"), HostError::kDenied);
  SetFileAttributesW(L"f", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(files.MayWrite("."), HostError::kNone);
  EXPECT_EQ(files.MayWrite("missing"), HostError::kMissing);
}

// A device reads for ever or waits for input: only a file on a disk is read.
TEST(Win32HostFilesTest, OnlyAFileOnADiskIsOpenedForReading) {
  ScratchDir scratch;
  Win32HostFiles files;
  HostStat stat;
  ASSERT_EQ(files.Stat("NUL", &stat), HostError::kNone);
  EXPECT_TRUE(stat.is_special);
  int handle = -1;
  EXPECT_EQ(files.Open("NUL", HostOpenMode::kRead, &handle), HostError::kDenied);
  EXPECT_EQ(handle, -1);
  WriteFile("f", "abc");
  ASSERT_EQ(files.Stat("f", &stat), HostError::kNone);
  EXPECT_FALSE(stat.is_special);
  ASSERT_EQ(files.Open("f", HostOpenMode::kRead, &handle), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
}

// A file that another program holds open without sharing is locked (70), which no POSIX
// host ever says; the program can still tell what it is.
TEST(Win32HostFilesTest, AFileHeldWithoutSharingIsLocked) {
  ScratchDir scratch;
  Win32HostFiles files;
  WriteFile("held", "abc");
  HANDLE other = CreateFileW(L"held", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  int handle = -1;
  for (HostOpenMode mode :
       {HostOpenMode::kRead, HostOpenMode::kAppend, HostOpenMode::kWriteTruncate}) {
    EXPECT_EQ(files.Open("held", mode, &handle), HostError::kLocked);
    EXPECT_EQ(handle, -1);
  }
  EXPECT_EQ(files.Remove("held"), HostError::kLocked);
  HostStat stat;
  EXPECT_EQ(files.Stat("held", &stat), HostError::kNone);
  EXPECT_EQ(stat.size, 3u);
  CloseHandle(other);
  EXPECT_EQ(ReadFile("held"), "abc");
}

// The program's own files are shared among its own opens: a file it holds it can open
// again, rename and read at an offset without moving its place.
TEST(Win32HostFilesTest, ItsOwnOpensShare) {
  ScratchDir scratch;
  Win32HostFiles files;
  WriteFile("f", "abcdef");
  int reading = -1;
  int appending = -1;
  ASSERT_EQ(files.Open("f", HostOpenMode::kRead, &reading), HostError::kNone);
  ASSERT_EQ(files.Open("f", HostOpenMode::kAppend, &appending), HostError::kNone);
  char buffer[4];
  size_t got = 0;
  ASSERT_EQ(files.Read(reading, buffer, 2, &got), HostError::kNone);
  ASSERT_EQ(files.ReadAt(reading, 4, buffer, 4, &got), HostError::kNone);
  EXPECT_EQ(std::string(buffer, got), "ef");
  ASSERT_EQ(files.Read(reading, buffer, 2, &got), HostError::kNone);
  EXPECT_EQ(std::string(buffer, got), "cd");
  EXPECT_EQ(files.Write(appending, "gh", 2), HostError::kNone);
  EXPECT_EQ(files.Rename("f", "g"), HostError::kNone);
  EXPECT_EQ(files.Close(reading), HostError::kNone);
  EXPECT_EQ(files.Close(appending), HostError::kNone);
  EXPECT_EQ(ReadFile("g"), "abcdefgh");
}

// One run at a time: the lock is a file that no second open can share, gone once closed.
TEST(Win32HostFilesTest, TheLockIsAFileGoneWhenClosed) {
  ScratchDir scratch;
  Win32HostFiles first;
  Win32HostFiles second;
  int held = -1;
  int other = -1;
  ASSERT_EQ(first.LockFolder(".", &held), HostError::kNone);
  EXPECT_TRUE(testing::Exists(kLockFileName));
  EXPECT_EQ(second.LockFolder(".", &other), HostError::kLocked);
  EXPECT_EQ(other, -1);
  EXPECT_EQ(first.Close(held), HostError::kNone);
  EXPECT_FALSE(testing::Exists(kLockFileName));
  ASSERT_EQ(second.LockFolder(".", &other), HostError::kNone);
  EXPECT_EQ(second.Close(other), HostError::kNone);
}

// Board names are code-page-437 bytes; on disk they are the glyphs' UTF-16 names.
TEST(Win32HostFilesTest, NamesAreTheGlyphsOfTheBoardsBytes) {
  ScratchDir scratch;
  Win32HostFiles files;
  int handle = -1;
  ASSERT_EQ(files.Open("B\x84"
                       "der \xe1",
                       HostOpenMode::kWriteTruncate, &handle),
            HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  EXPECT_NE(GetFileAttributesW(L"B\u00E4der \u00DF"), INVALID_FILE_ATTRIBUTES);
  CloseHandle(CreateFileW(L"euro \u20AC", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  std::vector<std::string> names;
  ASSERT_EQ(files.ListDirectory(".", &names), HostError::kNone);
  EXPECT_EQ(names, std::vector<std::string>{"B\x84"
                                            "der \xe1"});
}

// A board can nest its folders deeper than the 260 characters a Windows path may have.
TEST(Win32HostFilesTest, PathsLongerThanWindowsTakesAreReached) {
  ScratchDir scratch;
  Win32HostFiles files;
  std::string path;
  for (int depth = 0; depth < 6; ++depth) {
    path += (depth == 0 ? "" : "/") + std::string(60, static_cast<char>('a' + depth));
    ASSERT_EQ(files.MakeDirectory(path), HostError::kNone) << path.size();
  }
  path += "/listing";
  ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
  int handle = -1;
  ASSERT_EQ(files.Open(path, HostOpenMode::kWriteTruncate, &handle), HostError::kNone);
  EXPECT_EQ(files.Write(handle, "abc", 3), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  HostStat stat;
  ASSERT_EQ(files.Stat(path, &stat), HostError::kNone);
  EXPECT_EQ(stat.size, 3u);
  EXPECT_EQ(files.Rename(path, path + ".new"), HostError::kNone);
  EXPECT_EQ(files.Remove(path + ".new"), HostError::kNone);

  // The standard library reaches no such path, so the folders go here, deepest first.
  for (size_t cut = path.rfind('/'); cut != std::string::npos; cut = path.rfind('/', cut - 1)) {
    std::wstring folder = (scratch.path() / path.substr(0, cut)).make_preferred().wstring();
    EXPECT_TRUE(RemoveDirectoryW((L"\\\\?\\" + folder).c_str())) << cut;
    if (cut == 0) break;
  }
}

// The drive folder from the environment is read as UTF-16, so that a folder's name in any
// code page reaches the board as its bytes; a drive without one is the machine's drive,
// found in any case without listing a folder, and spelled as its folder keeps it.
TEST(Win32BoardPathsTest, DrivesAreTheMachinesOrTheEnvironments) {
  ScratchDir scratch;
  WriteFile(std::filesystem::path(L"B\u00E4der/PCB/dir1"), "x");
  SetEnvironmentVariableW(L"VESTRA_DRIVE_Q", L"B\u00E4der");
  SetEnvironmentVariableW(L"VESTRA_DRIVE_R", nullptr);
  Win32HostFiles files;
  FaultyHostFiles counted(files);
  BoardPaths paths(counted, EnvironmentDrives(), {});
  ResolvedPath resolved = paths.Resolve("q:\\pcb\\DIR1");
  EXPECT_EQ(resolved.error, 0);
  EXPECT_TRUE(resolved.exists);
  // The host path spells each name as the folder keeps it, as a listing would find it.
  EXPECT_EQ(resolved.host_path,
            "B\x84"
            "der/PCB/dir1");

  std::string here = scratch.path().string();
  ASSERT_GE(here.size(), 3u);
  ASSERT_EQ(here[1], ':');
  resolved = paths.Resolve(here.substr(0, 2) + here.substr(2) +
                           "\\b\x84"
                           "DER\\pcb");
  EXPECT_EQ(resolved.error, 0);
  EXPECT_TRUE(resolved.exists);
  EXPECT_EQ(paths.Resolve("r:\\").host_path, "R:/");
  for (const std::string& call : counted.log()) EXPECT_NE(call, "ListDirectory");
  SetEnvironmentVariableW(L"VESTRA_DRIVE_Q", nullptr);
}

}  // namespace
}  // namespace vestra
