#include "host/posix_host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "host/posix_errors.h"
#include "support/posix_lease.h"
#include "support/test_support.h"

namespace vestra {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

TEST(HostErrorTest, MapsEachErrnoToTheSeamsErrorAndEachErrorToTheBoardsCode) {
  const struct {
    int err;
    HostError error;
    int code;
  } cases[] = {
      {ENOENT, HostError::kMissing, 53},
      {ENOTDIR, HostError::kMissingFolder, 76},
      {ELOOP, HostError::kMissingFolder, 76},
      {EACCES, HostError::kDenied, 75},
      {EPERM, HostError::kDenied, 75},
      {EROFS, HostError::kDenied, 75},
      {EISDIR, HostError::kDenied, 75},
      {EEXIST, HostError::kDenied, 75},
      {ENOSPC, HostError::kFull, 61},
      {EDQUOT, HostError::kFull, 61},
      {ENFILE, HostError::kTooMany, 67},
      {EMFILE, HostError::kTooMany, 67},
      {ENAMETOOLONG, HostError::kBadName, 64},
      {EWOULDBLOCK, HostError::kLocked, 70},
      {EIO, HostError::kOther, 57},
      {EBUSY, HostError::kOther, 57},
      {EINVAL, HostError::kOther, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostErrorFromErrno(c.err), c.error) << "errno " << c.err;
    // The code is looked up from the table's error, not from the result above, so a wrong errno
    // mapping and a wrong code fail separately. ELOOP, for example, must give kMissingFolder, and
    // kMissingFolder must give 76.
    EXPECT_EQ(ErrorCodeOf(c.error), c.code) << "errno " << c.err;
  }
  EXPECT_EQ(HostErrorFromErrno(0), HostError::kNone);
  EXPECT_EQ(ErrorCodeOf(HostError::kNone), 0);
}

// Read-only comes from the mode bits, not from an access check, which root would pass even on
// 0444. So 0020 counts as writable although the owner can't write, and 0555 doesn't, having none
// of the 0222 bits.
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
    // Stat needs no permission on the file itself, so even mode 0000 must succeed here.
    ASSERT_EQ(files.Stat("f", &stat), HostError::kNone);
    EXPECT_EQ(stat.read_only, !c.writable) << std::oct << c.mode;
    EXPECT_FALSE(stat.is_directory);
    EXPECT_EQ(stat.size, 3u);
  }
}

// What the user running may write, as its own opens and renames would find: asked in a
// child that runs as nobody, since the superuser may write every file.
TEST(PosixHostFilesTest, MayWriteAsTheUserRunningWould) {
  ScratchDir scratch;
  WriteFile("mine", "a");
  WriteFile("closed", "a");
  WriteFile("shut/f", "a");
  ASSERT_EQ(mkdir("open", 0777), 0);
  ASSERT_EQ(chmod("mine", 0666), 0);
  ASSERT_EQ(chmod("closed", 0444), 0);
  ASSERT_EQ(chmod("shut/f", 0666), 0);
  ASSERT_EQ(chmod("shut", 0555), 0);
  ASSERT_EQ(chmod("open", 0777), 0);
  // Nobody looks into the scratch folder, which may be the superuser's.
  ASSERT_EQ(chmod(".", 0755), 0);
  const struct {
    const char* path;
    HostError as_nobody;
  } cases[] = {{"mine", HostError::kNone},       {"closed", HostError::kDenied},
               {"shut", HostError::kDenied},     {"open", HostError::kNone},
               {"missing", HostError::kMissing}, {"shut/f", HostError::kNone}};
  for (const auto& c : cases) {
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
      PosixHostFiles files;
      _exit(files.MayWrite(c.path) == c.as_nobody ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.path;
  }
  chmod("shut", 0755);
}

TEST(PosixHostFilesTest, OpenedFilesStayWithTheProgramAndMissingFoldersAreMissing) {
  ScratchDir scratch;
  PosixHostFiles files;
  int handle = -1;
  ASSERT_EQ(files.Open("f", HostOpenMode::kWriteTruncate, &handle), HostError::kNone);
  // With close-on-exec set, a program started by exec does not inherit the descriptor.
  EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(files.Write(handle, "x", 1), HostError::kNone);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  ASSERT_EQ(files.Open("f", HostOpenMode::kRead, &handle), HostError::kNone);
  // Writing to a descriptor opened only for reading fails with EBADF, which has no error of its
  // own and ends as kOther.
  EXPECT_EQ(files.Write(handle, "x", 1), HostError::kOther);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
  // A missing parent gives ENOENT, just as a missing file does, hence kMissing. kMissingFolder is
  // for ENOTDIR and ELOOP.
  EXPECT_EQ(files.Open("nodir/f", HostOpenMode::kWriteTruncate, &handle), HostError::kMissing);
  EXPECT_EQ(files.MakeDirectory("nodir/d"), HostError::kMissing);
  std::vector<std::string> names;
  EXPECT_EQ(files.ListDirectory("missing", &names), HostError::kMissing);
}

// Offsets past 4 GB reach the file as they are, on a 32-bit build too (64-bit offsets):
// the size, a read, a copy of a range and a cut there. The file is sparse, so it takes
// next to no room.
TEST(PosixHostFilesTest, OffsetsPastFourGigabytesAreTakenWhole) {
  ScratchDir scratch;
  PosixHostFiles files;
  constexpr uint64_t kFar = (uint64_t{5} << 30) + 7;
  int handle = -1;
  ASSERT_EQ(files.Open("big", HostOpenMode::kWriteTruncate, &handle), HostError::kNone);
  ASSERT_EQ(files.Truncate(handle, kFar), HostError::kNone);
  ASSERT_EQ(files.Close(handle), HostError::kNone);
  ASSERT_EQ(files.Open("big", HostOpenMode::kAppend, &handle), HostError::kNone);
  ASSERT_EQ(files.Write(handle, "tail", 4), HostError::kNone);
  ASSERT_EQ(files.Close(handle), HostError::kNone);
  HostStat st;
  ASSERT_EQ(files.Stat("big", &st), HostError::kNone);
  EXPECT_EQ(st.size, kFar + 4);

  int from = -1;
  ASSERT_EQ(files.Open("big", HostOpenMode::kRead, &from), HostError::kNone);
  char bytes[8] = {};
  size_t got = 0;
  ASSERT_EQ(files.ReadAt(from, kFar + 1, bytes, sizeof bytes, &got), HostError::kNone);
  EXPECT_EQ(std::string(bytes, got), "ail");
  int to = -1;
  ASSERT_EQ(files.Open("copy", HostOpenMode::kWriteTruncate, &to), HostError::kNone);
  ASSERT_EQ(files.CopyRange(from, kFar, 4, to), HostError::kNone);
  ASSERT_EQ(files.Close(to), HostError::kNone);
  ASSERT_EQ(files.Close(from), HostError::kNone);
  EXPECT_EQ(testing::ReadFile("copy"), "tail");

  ASSERT_EQ(files.Open("big", HostOpenMode::kAppend, &handle), HostError::kNone);
  ASSERT_EQ(files.Truncate(handle, kFar + 2), HostError::kNone);
  ASSERT_EQ(files.Close(handle), HostError::kNone);
  ASSERT_EQ(files.Stat("big", &st), HostError::kNone);
  EXPECT_EQ(st.size, kFar + 2);
}

// A file made in the image of another takes its permission bits, less the umask, from its
// first moment; a file that is there keeps its own.
TEST(PosixHostFilesTest, AFileMadeWithPermissionsHasThemLessTheUmask) {
  ScratchDir scratch;
  PosixHostFiles files;
  // The umask belongs to the whole process, so it is fixed here to make the expected bits
  // predictable and put back at the end.
  const mode_t old_mask = umask(022);
  WriteFile("there", "abc");
  ASSERT_EQ(chmod("there", 0604), 0);
  ASSERT_EQ(symlink("there", "link"), 0);
  const struct {
    const char* name;
    HostOpenMode mode;
    uint32_t permissions;
    // With umask 022, 0666 becomes 0644. The mask takes nothing from 04750, so its set-user-ID bit
    // has to be dropped separately to give 0750. "there" keeps 0604 although 0600 is asked for.
    uint32_t made;
  } cases[] = {
      {"new", HostOpenMode::kWriteTruncate, 0640, 0640},
      {"appended", HostOpenMode::kAppend, 0600, 0600},
      {"umask", HostOpenMode::kWriteTruncate, 0666, 0644},
      {"set-id", HostOpenMode::kWriteTruncate, 04750, 0750},
      {"there", HostOpenMode::kWriteTruncate, 0600, 0604},
      // A link at a name to be emptied is replaced by a new file.
      {"link", HostOpenMode::kWriteTruncate, 0600, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = -1;
    ASSERT_EQ(files.OpenWithPermissions(c.name, c.mode, c.permissions, &handle), HostError::kNone);
    HostStat stat;
    // StatLink looks at the name itself, so 0600 for "link" shows a new file there, not the 0604
    // of the link's target.
    EXPECT_EQ(files.StatLink(c.name, &stat), HostError::kNone);
    EXPECT_EQ(stat.permissions, c.made) << std::oct << stat.permissions;
    EXPECT_EQ(files.Close(handle), HostError::kNone);
  }
  umask(old_mask);
}

// A pipe without a writer would wait at its opening, a device would read for ever.
TEST(PosixHostFilesTest, OnlyARegularFileIsOpenedForReading) {
  ScratchDir scratch;
  PosixHostFiles files;
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  for (const char* path : {"pipe", "/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(path);
    HostStat stat;
    ASSERT_EQ(files.Stat(path, &stat), HostError::kNone);
    EXPECT_TRUE(stat.is_special);
    EXPECT_FALSE(stat.is_directory);
    int handle = -1;
    EXPECT_EQ(files.Open(path, HostOpenMode::kRead, &handle), HostError::kDenied);
    // A refused open leaves the caller's handle as it was.
    EXPECT_EQ(handle, -1);
  }
  WriteFile("f", "abc");
  HostStat stat;
  ASSERT_EQ(files.Stat("f", &stat), HostError::kNone);
  EXPECT_FALSE(stat.is_special);
  int handle = -1;
  ASSERT_EQ(files.Open("f", HostOpenMode::kRead, &handle), HostError::kNone);
  // Opening with O_NONBLOCK avoids waiting on a pipe, but the handle given out must not carry the
  // flag.
  EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
  char bytes[4];
  size_t got = 0;
  EXPECT_EQ(files.Read(handle, bytes, sizeof bytes, &got), HostError::kNone);
  // Four bytes are asked for and three exist: a short read at the end of the file is a success,
  // with the count in got.
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(files.Close(handle), HostError::kNone);
}

// Another program's lease on a file holds an open of it back until the holder lets go,
// as it holds back any program's open: the file is read then, not refused.
TEST(PosixHostFilesTest, AFileUnderALeaseIsOpenedOnceTheHolderLetsGo) {
  ScratchDir scratch;
  WriteFile("f", "abc");
  // A write lease conflicts even with an open for reading.
  testing::HeldLease lease("f", F_WRLCK);
  if (!lease.held()) GTEST_SKIP() << "no leases here";
  // The lease is released from a second thread because Open blocks this one until then.
  std::thread holder([&lease] {
    lease.WaitForOpen([] { return false; });
    lease.LetGo();
  });
  PosixHostFiles files;
  int handle = -1;
  // This is not an ASSERT: returning early would destroy a thread not yet joined, which terminates
  // the program.
  EXPECT_EQ(files.Open("f", HostOpenMode::kRead, &handle), HostError::kNone);
  holder.join();
  if (handle >= 0) files.Close(handle);
}

volatile sig_atomic_t g_alarms = 0;
volatile sig_atomic_t g_user_signals = 0;
void CountAlarm(int) { g_alarms = g_alarms + 1; }
void CountUserSignal(int) { g_user_signals = g_user_signals + 1; }

/// Installs handler for signal_number, without SA_RESTART, while it lives.
class Handler {
 public:
  Handler(int signal_number, void (*handler)(int)) : signal_number_(signal_number) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, &before_);
  }
  ~Handler() { sigaction(signal_number_, &before_, nullptr); }

 private:
  int signal_number_;
  struct sigaction before_ {};
};

// The wait's own timer and handler come and go with it: a signal of the program's own
// that comes meanwhile goes where it always went and ends the wait no sooner, SIGALRM
// included, and a thread that holds SIGALRM back still has its wait end in time.
TEST(PosixHostFilesTest, AWaitForAFolderLockLeavesTheProgramsSignalsAlone) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  ScratchDir scratch;
  ASSERT_EQ(mkdir("d", 0755), 0);
  PosixHostFiles holder;
  PosixHostFiles waiter;
  int held = -1;
  ASSERT_EQ(holder.LockFolder("d", &held), HostError::kNone);
  Handler alarms(SIGALRM, CountAlarm);
  Handler user_signals(SIGUSR1, CountUserSignal);
  g_alarms = 0;
  g_user_signals = 0;
  const pthread_t waiting = pthread_self();
  std::thread signals([waiting] {
    std::this_thread::sleep_for(100ms);
    pthread_kill(waiting, SIGUSR1);
    std::this_thread::sleep_for(100ms);
    pthread_kill(waiting, SIGALRM);
  });
  int lock = -1;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(waiter.LockFolderWaiting("d", 400ms, &lock), HostError::kLocked);
  EXPECT_GE(Clock::now() - start, 400ms);
  signals.join();
  EXPECT_EQ(g_user_signals, 1);
  EXPECT_EQ(g_alarms, 1);
  struct sigaction now {};
  sigaction(SIGALRM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountAlarm);

  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigset_t mask_before;
  pthread_sigmask(SIG_BLOCK, &alarm_only, &mask_before);
  start = Clock::now();
  EXPECT_EQ(waiter.LockFolderWaiting("d", 200ms, &lock), HostError::kLocked);
  EXPECT_LT(Clock::now() - start, 1s);
  sigset_t mask_after;
  pthread_sigmask(SIG_SETMASK, &mask_before, &mask_after);
  EXPECT_EQ(sigismember(&mask_after, SIGALRM), 1);
  EXPECT_EQ(g_alarms, 1);
  EXPECT_EQ(holder.Close(held), HostError::kNone);
}

}  // namespace
}  // namespace vestra
