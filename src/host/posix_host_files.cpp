#include "host/posix_host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/posix_errors.h"
#include "host/posix_lock_wait.h"
#include "host/posix_user_names.h"

// A 32-bit build takes 64-bit offsets (_FILE_OFFSET_BITS=64, set by the build): every
// offset and size below is one of a file that may pass 2 GB.
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");

namespace vestra {

namespace {

int OpenFlags(HostOpenMode mode) {
  switch (mode) {
    case HostOpenMode::kRead:
      return O_RDONLY;
    case HostOpenMode::kWriteTruncate:
      return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    case HostOpenMode::kAppend:
      return O_RDWR | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

/// Runs a call that returns -1 with errno set, again as long as a signal interrupted it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

HostError Failed() { return HostErrorFromErrno(errno); }

/// Read and write for all, less the umask: what a file is made with unless told otherwise.
constexpr mode_t kEveryonesPermissions = 0666;

int OpenPath(const std::string& path, int flags, mode_t permissions = kEveryonesPermissions) {
  return RetryOnInterrupt([&] { return open(path.c_str(), flags | O_CLOEXEC, permissions); });
}

/// A link at the name of a file to be emptied is removed, not followed, and a new file
/// made in its place: the link's target is never opened.
int OpenReplacingLink(const std::string& path, int flags, mode_t permissions) {
  int fd = OpenPath(path, flags, permissions);
  if (fd != -1 || errno != ELOOP) return fd;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  if (unlink(path.c_str()) != 0) return -1;
  return OpenPath(path, flags | O_EXCL, permissions);
}

/// A regular file that another program holds a lease on, opened as any open of it is:
/// once the holder lets go. Anything else is refused as a folder is.
int OpenLeasedFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  return OpenPath(path, O_RDONLY);
}

/// fd, read from as usual again, when it is open on a regular file; otherwise it is
/// closed and refused as a folder is.
int KeepIfRegular(int fd) {
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = EISDIR;
  } else if (fcntl(fd, F_SETFL, 0) != 0) {
    err = errno;
  }
  if (err == 0) return fd;
  close(fd);
  errno = err;
  return -1;
}

/// Opens a file to be read without waiting on what is not a file: a named pipe would wait
/// for a writer and a device can read for ever, so anything but a regular file is refused
/// as a folder is.
int OpenForReading(const std::string& path) {
  int fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
  if (fd == -1 && errno == EWOULDBLOCK) fd = OpenLeasedFile(path);
  if (fd == -1) return -1;
  return KeepIfRegular(fd);
}

}  // namespace

namespace {

void Describe(const struct stat& st, HostStat* out) {
  out->is_directory = S_ISDIR(st.st_mode);
  out->is_link = S_ISLNK(st.st_mode);
  out->is_special = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
  // The board knows only a read-only attribute: no write bit at all, whoever runs it.
  out->read_only = (st.st_mode & 0222) == 0;
  out->identity.volume = static_cast<uint64_t>(st.st_dev);
  out->identity.file = static_cast<uint64_t>(st.st_ino);
  out->size = static_cast<uint64_t>(st.st_size);
  out->permissions = static_cast<uint32_t>(st.st_mode & 0777);
}

}  // namespace

HostError PosixHostFiles::Stat(const std::string& path, HostStat* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Failed();
  Describe(st, out);
  return HostError::kNone;
}

HostError PosixHostFiles::StatLink(const std::string& path, HostStat* out) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Failed();
  Describe(st, out);
  return HostError::kNone;
}

HostError PosixHostFiles::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return Failed();
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names->emplace_back(entry->d_name);
  }
  closedir(dir);
  if (err != 0) names->clear();
  return HostErrorFromErrno(err);
}

HostError PosixHostFiles::Open(const std::string& path, HostOpenMode mode, int* handle) {
  return OpenWithPermissions(path, mode, kEveryonesPermissions, handle);
}

HostError PosixHostFiles::OpenWithPermissions(const std::string& path, HostOpenMode mode,
                                              uint32_t permissions, int* handle) {
  *handle = -1;
  int flags = OpenFlags(mode);
  // Only the bits of who may read, write and search: a file made in another's image
  // takes no set-id or sticky bit from it.
  auto bits = static_cast<mode_t>(permissions & 0777);
  int fd = mode == HostOpenMode::kWriteTruncate ? OpenReplacingLink(path, flags, bits)
           : mode == HostOpenMode::kRead        ? OpenForReading(path)
                                                : OpenPath(path, flags, bits);
  if (fd == -1) return Failed();
  *handle = fd;
  return HostError::kNone;
}

HostError PosixHostFiles::Read(int handle, char* buffer, size_t size, size_t* got) {
  *got = 0;
  ssize_t n = RetryOnInterrupt([&] { return read(handle, buffer, size); });
  if (n == -1) return Failed();
  *got = static_cast<size_t>(n);
  return HostError::kNone;
}

HostError PosixHostFiles::ReadAt(int handle, uint64_t offset, char* buffer, size_t size,
                                 size_t* got) {
  *got = 0;
  ssize_t n =
      RetryOnInterrupt([&] { return pread(handle, buffer, size, static_cast<off_t>(offset)); });
  if (n == -1) return Failed();
  *got = static_cast<size_t>(n);
  return HostError::kNone;
}

HostError PosixHostFiles::Write(int handle, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = RetryOnInterrupt([&] { return write(handle, data, size); });
    if (n == -1) return Failed();
    // A write that takes nothing would repeat for ever; the device is at fault.
    if (n == 0) return HostError::kOther;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return HostError::kNone;
}

HostError PosixHostFiles::Reserve(int handle, uint64_t size) {
#if defined(__linux__)
  // Blocks set aside at once spare the file system reserving them a page at a time as
  // the writes come; the size stays that of what is written.
  int result = RetryOnInterrupt(
      [&] { return fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); });
  return result == 0 ? HostError::kNone : Failed();
#else
  (void)handle;
  (void)size;
  return HostError::kNone;
#endif
}

namespace {

/// The copy by way of the program, for where the kernel refuses to copy between the two
/// files (another file system, a file opened for appending, an old kernel).
HostError CopyThroughBuffer(PosixHostFiles& files, int from_handle, uint64_t offset, uint64_t size,
                            int to_handle) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, 256 * 1024)));
  while (size > 0) {
    size_t got = 0;
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
    if (HostError err = files.ReadAt(from_handle, offset, buffer.data(), wanted, &got);
        err != HostError::kNone) {
      return err;
    }
    if (got == 0) return HostError::kOther;
    if (HostError err = files.Write(to_handle, buffer.data(), got); err != HostError::kNone) {
      return err;
    }
    offset += got;
    size -= got;
  }
  return HostError::kNone;
}

bool KernelRefusesCopy(int error) {
  return error == EXDEV || error == EINVAL || error == EBADF || error == ENOSYS ||
         error == EOPNOTSUPP || error == ETXTBSY;
}

}  // namespace

HostError PosixHostFiles::CopyRange(int from_handle, uint64_t offset, uint64_t size,
                                    int to_handle) {
  auto from = static_cast<off_t>(offset);
  while (size > 0) {
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, 1U << 30));
    ssize_t n = RetryOnInterrupt(
        [&] { return copy_file_range(from_handle, &from, to_handle, nullptr, wanted, 0); });
    if (n == -1) {
      if (!KernelRefusesCopy(errno)) return Failed();
      return CopyThroughBuffer(*this, from_handle, static_cast<uint64_t>(from), size, to_handle);
    }
    // The file ends before the bytes asked for: it changed under the run.
    if (n == 0) return HostError::kOther;
    size -= static_cast<uint64_t>(n);
  }
  return HostError::kNone;
}

HostError PosixHostFiles::Truncate(int handle, uint64_t size) {
  if (RetryOnInterrupt([&] { return ftruncate(handle, static_cast<off_t>(size)); }) != 0) {
    return Failed();
  }
  return HostError::kNone;
}

HostError PosixHostFiles::Close(int handle) {
  // The descriptor is gone even when close reports an interruption; trying again could
  // close a file that another part of the program has just opened.
  if (close(handle) != 0 && errno != EINTR) return Failed();
  return HostError::kNone;
}

HostError PosixHostFiles::Remove(const std::string& path) {
  if (unlink(path.c_str()) != 0) return Failed();
  return HostError::kNone;
}

HostError PosixHostFiles::MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) return Failed();
  return HostError::kNone;
}

HostError PosixHostFiles::RemoveFolder(const std::string& path) {
  if (rmdir(path.c_str()) != 0) return Failed();
  return HostError::kNone;
}

// The owner and group are only set when they differ, so that a sysop who runs the
// night as the listings' owner needs no right to give files away.
HostError PosixHostFiles::CopyOwnership(const std::string& from, const std::string& to) {
  struct stat source;
  struct stat target;
  if (stat(from.c_str(), &source) != 0 || stat(to.c_str(), &target) != 0) return Failed();
  if ((source.st_uid != target.st_uid || source.st_gid != target.st_gid) &&
      chown(to.c_str(), source.st_uid, source.st_gid) != 0) {
    return Failed();
  }
  if (chmod(to.c_str(), source.st_mode & 07777) != 0) return Failed();
  return HostError::kNone;
}

HostError PosixHostFiles::SyncFile(int handle) {
  if (RetryOnInterrupt([&] { return fsync(handle); }) != 0) return Failed();
  return HostError::kNone;
}

HostError PosixHostFiles::Rename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return Failed();
  return HostError::kNone;
}

HostError PosixHostFiles::SyncFolder(const std::string& path) {
  int fd = OpenPath(path, O_RDONLY | O_DIRECTORY);
  // A folder that may be written and passed through but not read cannot be opened to be
  // flushed by itself; flushing everything takes its names to the disk as well.
  if (fd == -1 && errno == EACCES) {
    sync();
    return HostError::kNone;
  }
  if (fd == -1) return Failed();
  HostError error = HostError::kNone;
  if (RetryOnInterrupt([&] { return fsync(fd); }) != 0) error = Failed();
  close(fd);
  return error;
}

// The lock is taken on the folder itself, so that no file of its own appears in it; it
// goes with the process however the process ends.
HostError PosixHostFiles::LockFolder(const std::string& path, int* handle) {
  *handle = -1;
  int fd = OpenPath(path, O_RDONLY | O_DIRECTORY);
  if (fd == -1) return Failed();
  if (RetryOnInterrupt([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    HostError error = Failed();
    close(fd);
    return error;
  }
  *handle = fd;
  return HostError::kNone;
}

HostError PosixHostFiles::LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                                            int* handle) {
  *handle = -1;
  int fd = OpenPath(path, O_RDONLY | O_DIRECTORY);
  if (fd == -1) return Failed();
  if (FlockWithin(fd, most) != 0) {
    HostError error = Failed();
    close(fd);
    return error;
  }
  *handle = fd;
  return HostError::kNone;
}

HostError PosixHostFiles::OtherOwner(const std::string& path, std::string* owner) {
  owner->clear();
  if (geteuid() != 0) return HostError::kNone;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Failed();
  if (st.st_uid == 0) return HostError::kNone;
  *owner = NameOfUser(st.st_uid);
  return HostError::kNone;
}

HostError PosixHostFiles::HeldOpenElsewhere(const std::string& path, HeldOpen* held) {
  *held = HeldOpen::kCannotTell;
  int fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
  if (fd == -1) return Failed();
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    *held = HeldOpen::kNo;
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN || errno == EBUSY) {
    *held = HeldOpen::kYes;
  }
  close(fd);
  return HostError::kNone;
}

HostError PosixHostFiles::MayWrite(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Failed();
  // A folder's names are changed through it: it must be searched as well as written.
  const int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  // The effective user's rights, as every open and rename of the night is judged by.
  if (faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS) != 0) return Failed();
  return HostError::kNone;
}

HostError PosixHostFiles::RealPath(const std::string& path, std::string* real) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Failed();
  *real = resolved;
  free(resolved);
  return HostError::kNone;
}

}  // namespace vestra
