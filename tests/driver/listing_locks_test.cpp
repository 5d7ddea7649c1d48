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

/// A working folder with the folders a and b.
class ListingLocksTest : public ::testing::Test {
 protected:
  ListingLocksTest() {
    for (const char* folder : {"a", "b"}) std::filesystem::create_directory(folder);
  }

  testing::ScratchDir scratch_;
  testing::TestPlatform platform_;
  HostFiles& files_ = platform_.files();
  BoardPaths paths_{files_, [](char) { return std::nullopt; },
                    std::vector<std::string>(kOwnNames.begin(), kOwnNames.end())};
};

// A folder taken twice would be found held by the run itself.
TEST_F(ListingLocksTest, EachFolderIsTakenOnceAndTheWorkingFolderNot) {
  ListingLocks run(files_);
  ASSERT_TRUE(run.Take(paths_, {"dir0", "a\\dir1", "A/DIR2", "b\\dir3", "nowhere\\dir4"}));
  int lock = -1;
  ASSERT_EQ(files_.LockFolder(std::string(kWorkingFolder), &lock), HostError::kNone);
  EXPECT_EQ(files_.Close(lock), HostError::kNone);
  EXPECT_EQ(files_.LockFolder("a", &lock), HostError::kLocked);
  EXPECT_EQ(files_.LockFolder("b", &lock), HostError::kLocked);
}

TEST_F(ListingLocksTest, OneFolderHeldElsewhereRefusesTheWholeSet) {
  int held = -1;
  ASSERT_EQ(files_.LockFolder("b", &held), HostError::kNone);
  {
    ListingLocks run(files_);
    EXPECT_FALSE(run.Take(paths_, {"a\\dir1", "b\\dir3"}));
    EXPECT_EQ(std::filesystem::path(run.held_folder()).filename(), "b");
    // Whichever came first in the order, the refused run holds nothing.
    int a = -1;
    ASSERT_EQ(files_.LockFolder("a", &a), HostError::kNone);
    EXPECT_EQ(files_.Close(a), HostError::kNone);
  }
  EXPECT_EQ(files_.Close(held), HostError::kNone);
  ListingLocks again(files_);
  EXPECT_TRUE(again.Take(paths_, {"a\\dir1", "b\\dir3"}));
}

}  // namespace
}  // namespace vestra
