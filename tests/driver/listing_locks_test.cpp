// The locks on the listings' folders, on the machine's own files: each folder is taken
// once whatever spellings and listings lead to it, the working folder (held by the run
// already) and a folder that is not there are left out, and another holder of any one of
// them refuses the whole set.

#include "driver/listing_locks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/system.h"
#include "run/own_files.h"
#include "support/faulty_host_files.h"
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
  ASSERT_EQ(run.Take(paths_, {"dir0", "a\\dir1", "A/DIR2", "b\\dir3", "nowhere\\dir4"}),
            HostError::kNone);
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
    EXPECT_EQ(run.Take(paths_, {"a\\dir1", "b\\dir3"}), HostError::kLocked);
    EXPECT_EQ(std::filesystem::path(run.failed_folder()).filename(), "b");
    // Whichever came first in the order, the refused run holds nothing.
    int a = -1;
    ASSERT_EQ(files_.LockFolder("a", &a), HostError::kNone);
    EXPECT_EQ(files_.Close(a), HostError::kNone);
  }
  EXPECT_EQ(files_.Close(held), HostError::kNone);
  ListingLocks again(files_);
  EXPECT_EQ(again.Take(paths_, {"a\\dir1", "b\\dir3"}), HostError::kNone);
}

// Given time, a run waits for a folder held elsewhere and names it; past the time it
// holds none of them, those taken before the wait included.
TEST_F(ListingLocksTest, AFolderHeldElsewhereIsWaitedForAtMostTheTimeGiven) {
  using namespace std::chrono_literals;
  std::unique_ptr<HostFiles> other_run = SystemHostFiles();
  int held = -1;
  ASSERT_EQ(other_run->LockFolder("b", &held), HostError::kNone);
  {
    ListingLocks run(files_);
    EXPECT_EQ(run.Take(paths_, {"a\\dir1", "b\\dir3"}, 200ms), HostError::kLocked);
    EXPECT_EQ(std::filesystem::path(run.failed_folder()).filename(), "b");
    int a = -1;
    ASSERT_EQ(files_.LockFolder("a", &a), HostError::kNone);
    EXPECT_EQ(files_.Close(a), HostError::kNone);
  }
  std::thread lets_go([&] {
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(other_run->Close(held), HostError::kNone);
  });
  ListingLocks run(files_);
  EXPECT_EQ(run.Take(paths_, {"a\\dir1", "b\\dir3"}, 10s), HostError::kNone);
  lets_go.join();
  EXPECT_EQ(std::filesystem::path(run.waited_for()).filename(), "b");
  int a = -1;
  EXPECT_EQ(files_.LockFolder("a", &a), HostError::kLocked);
}

/// A host whose folder locks fail as they do on a file system that keeps none.
class NoLocksHere : public FaultyHostFiles {
 public:
  explicit NoLocksHere(HostFiles& inner) : FaultyHostFiles(inner) {}
  HostError LockFolder(const std::string& path, int* handle) override {
    if (std::filesystem::path(path).filename() == "b") {
      *handle = -1;
      return HostError::kOther;
    }
    return FaultyHostFiles::LockFolder(path, handle);
  }
};

// A folder left unguarded could be written by another run at the same time: only one
// the run cannot open at all is passed over.
TEST_F(ListingLocksTest, ALockThatFailsForAnotherReasonRefusesTheWholeSet) {
  NoLocksHere host(files_);
  ListingLocks run(host);
  EXPECT_EQ(run.Take(paths_, {"a\\dir1", "b\\dir3"}), HostError::kOther);
  EXPECT_EQ(std::filesystem::path(run.failed_folder()).filename(), "b");
  int a = -1;
  ASSERT_EQ(files_.LockFolder("a", &a), HostError::kNone);
  EXPECT_EQ(files_.Close(a), HostError::kNone);
}

}  // namespace
}  // namespace vestra
