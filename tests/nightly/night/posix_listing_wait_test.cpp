// Two nodes of one board: another process holds the lock of a listing's folder. The night
// blocks on the lock, goes on the moment the other lets go and posts, or ends 70 past its
// wait having changed nothing. Real files: only the kernel knows who holds a lock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "nightly/night_fixture.h"
#include "nightly/store/statuses.h"
#include "support/faulty_host_files.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Another process holding the lock of folder: it lets go after hold, or when this goes.
/// The moment it let go is read from it by released().
class OtherHolder {
 public:
  OtherHolder(const std::string& folder, std::chrono::milliseconds hold) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(stamp_) != 0 || pipe(stay_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (lock == -1 || flock(lock, LOCK_EX | LOCK_NB) != 0) _exit(1);
      char byte = 'x';
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      if (hold > 0ms) {
        usleep(static_cast<useconds_t>(hold.count() * 1000));
      } else {
        close(stay_[1]);
        while (read(stay_[0], &byte, 1) > 0) {
        }
      }
      // The same clock as the test's: a process's steady clock is the machine's.
      const int64_t at = Clock::now().time_since_epoch().count();
      close(lock);
      if (write(stamp_[1], &at, sizeof at) != sizeof at) _exit(1);
      _exit(0);
    }
    close(ready[1]);
    close(stamp_[1]);
    close(stay_[0]);
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~OtherHolder() {
    close(stay_[1]);
    close(stamp_[0]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool held() const { return held_; }
  Clock::time_point released() {
    int64_t at = 0;
    if (read(stamp_[0], &at, sizeof at) != sizeof at) return {};
    return Clock::time_point(Clock::duration(at));
  }

 private:
  pid_t pid_ = -1;
  int stamp_[2] = {-1, -1};
  int stay_[2] = {-1, -1};
  bool held_ = false;
};

/// The machine's files, with the moment the night's wait for a lock ended.
class TimedWaits : public FaultyHostFiles {
 public:
  using FaultyHostFiles::FaultyHostFiles;
  HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                              int* handle) override {
    HostError error = FaultyHostFiles::LockFolderWaiting(path, most, handle);
    waited_until = Clock::now();
    return error;
  }
  Clock::time_point waited_until;
};

class ListingWaitOnDisk : public ::testing::Test {
 protected:
  ListingWaitOnDisk() {
    testing::NightBoard board;
    board.PutLog(testing::NightLog(5, 1));
    for (const auto& [path, bytes] : board.files.Files()) {
      testing::WriteFile(path.substr(std::string("/board/").size()), bytes);
    }
  }

  int Night(std::chrono::seconds wait) {
    NightSettings settings;
    settings.listing_wait = wait;
    const Platform on_disk = platform_.platform();
    return RunNight(testing::kNightArgs,
                    Platform{files_, on_disk.clock, on_disk.display, on_disk.drives}, settings,
                    report_);
  }
  std::string Folder() const { return (std::filesystem::current_path() / "c/pcb/gen").string(); }

  testing::ScratchDir scratch_;
  testing::TestPlatform platform_{{{'C', (std::filesystem::current_path() / "c").string()}}};
  TimedWaits files_{platform_.files()};
  std::string report_;
};

TEST_F(ListingWaitOnDisk, TheNightGoesOnTheMomentTheOtherLetsGo) {
  OtherHolder other("c/pcb/gen", 300ms);
  ASSERT_TRUE(other.held());
  EXPECT_EQ(Night(30s), 0) << report_;
  const Clock::time_point released = other.released();
  EXPECT_LT(files_.waited_until - released, 250ms);
  // Blocked on the lock once, not trying it again and again.
  EXPECT_EQ(std::count(files_.log().begin(), files_.log().end(), "LockFolderWaiting"), 1);
  EXPECT_NE(report_.find("Waited 0 seconds for another night or a VESTRA run working on the "
                         "listings in " +
                         Folder() + ".\n"),
            std::string::npos)
      << report_;
  EXPECT_NE(report_.find("records posted: 5."), std::string::npos) << report_;
}

TEST_F(ListingWaitOnDisk, PastTheWaitTheNightEnds70HavingChangedNothing) {
  OtherHolder other("c/pcb/gen", 0ms);
  ASSERT_TRUE(other.held());
  const testing::FileTree before = testing::FilesBelow();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Night(1s), night_status::kLocked) << report_;
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_EQ(report_.substr(report_.find('\n') + 1),
            "Another night or a VESTRA run is working on the listings in " + Folder() +
                "; this night waited 1 second for it; this night changed nothing.\n"
                "Night ended with status 70.\n");
  EXPECT_EQ(testing::FilesBelow(), before);
}

/// Another night, of a working folder that is a listing's folder of this night (held):
/// it holds that folder and waits for the listing folder wanted, then lets both go.
pid_t NightWaitingFor(const std::string& held, const std::string& wanted) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    int own = open(held.c_str(), O_RDONLY | O_DIRECTORY);
    int other = open(wanted.c_str(), O_RDONLY | O_DIRECTORY);
    if (own == -1 || other == -1 || flock(own, LOCK_EX | LOCK_NB) != 0) _exit(1);
    char byte = 'x';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Comes to the folder it wants while this night holds it, if it ever does.
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < 1s && flock(other, LOCK_EX | LOCK_NB) == 0) {
      flock(other, LOCK_UN);
      usleep(1000);
    }
    if (flock(other, LOCK_EX) != 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool held_now = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return held_now ? pid : -1;
}

// The later folder of this night's two (in the order every run takes them) is another
// night's working folder, and that night waits for the earlier one: this night waits
// holding neither, so both post.
TEST_F(ListingWaitOnDisk, ANightWaitsHoldingNoneOfItsFolders) {
  struct stat gen {
  }, upload{};
  ASSERT_EQ(stat("c/pcb/gen", &gen), 0);
  ASSERT_EQ(stat("upload", &upload), 0);
  const bool gen_first = gen.st_ino < upload.st_ino;
  const pid_t other =
      NightWaitingFor(gen_first ? "upload" : "c/pcb/gen", gen_first ? "c/pcb/gen" : "upload");
  ASSERT_GT(other, 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Night(10s), 0) << report_;
  EXPECT_LT(Clock::now() - start, 5s);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(report_.find("records posted: 5."), std::string::npos) << report_;
}

}  // namespace
}  // namespace vestra
