// The locks on the listings' folders, on the machine's own files: each folder is taken
// once whatever spellings and listings lead to it, the working folder (held by the run
// already) and a folder that is not there are left out, and another holder of any one of
// them refuses the whole set.

#include "driver/listing_locks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/own_files.h"
#include "support/test_support.h"

namespace vestra {
namespace {

BoardPaths PathsOf(HostFiles& files) {
  return BoardPaths(
      files, [](char) { return std::nullopt; },
      std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
}

// A folder taken twice would be found held by the run itself.
TEST(ListingLocks, EachFolderIsTakenOnceAndTheWorkingFolderNot) {
  testing::ScratchDir scratch;
  for (const char* folder : {"a", "b"}) std::filesystem::create_directory(folder);
  testing::TestPlatform platform;
  HostFiles& files = platform.files();
  BoardPaths paths = PathsOf(files);

  ListingLocks run(files);
  ASSERT_TRUE(run.Take(paths, {"dir0", "a\\dir1", "A/DIR2", "b\\dir3", "nowhere\\dir4"}));
  int lock = -1;
  ASSERT_EQ(files.LockFolder(std::string(kWorkingFolder), &lock), HostError::kNone);
  EXPECT_EQ(files.Close(lock), HostError::kNone);
  EXPECT_EQ(files.LockFolder("a", &lock), HostError::kLocked);
  EXPECT_EQ(files.LockFolder("b", &lock), HostError::kLocked);
}

TEST(ListingLocks, OneFolderHeldElsewhereRefusesTheWholeSet) {
  testing::ScratchDir scratch;
  for (const char* folder : {"a", "b"}) std::filesystem::create_directory(folder);
  testing::TestPlatform platform;
  HostFiles& files = platform.files();
  BoardPaths paths = PathsOf(files);

  int held = -1;
  ASSERT_EQ(files.LockFolder("b", &held), HostError::kNone);
  {
    ListingLocks run(files);
    EXPECT_FALSE(run.Take(paths, {"a\\dir1", "b\\dir3"}));
    EXPECT_EQ(std::filesystem::path(run.held_folder()).filename(), "b");
    // Whichever came first in the order, the refused run holds nothing.
    int a = -1;
    ASSERT_EQ(files.LockFolder("a", &a), HostError::kNone);
    EXPECT_EQ(files.Close(a), HostError::kNone);
  }
  EXPECT_EQ(files.Close(held), HostError::kNone);
  ListingLocks again(files);
  EXPECT_TRUE(again.Take(paths, {"a\\dir1", "b\\dir3"}));
}

}  // namespace
}  // namespace vestra
