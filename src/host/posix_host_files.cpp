#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_files.h"

namespace vestra {

namespace {

int OpenFlags(HostOpenMode mode) {
  switch (mode) {
    case HostOpenMode::kRead:
      return O_RDONLY;
    case HostOpenMode::kWriteTruncate:
      return O_WRONLY | O_CREAT | O_TRUNC;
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

}  // namespace

int PosixHostFiles::Stat(const std::string& path, HostStat* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  out->is_directory = S_ISDIR(st.st_mode);
  // The board knows only a read-only attribute: no write bit at all, whoever runs it.
  out->writable = (st.st_mode & 0222) != 0;
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  out->size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int PosixHostFiles::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return errno;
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
  return err;
}

int PosixHostFiles::Open(const std::string& path, HostOpenMode mode, int* handle) {
  *handle = -1;
  int fd = RetryOnInterrupt([&] { return open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666); });
  if (fd == -1) return errno;
  *handle = fd;
  return 0;
}

int PosixHostFiles::Read(int handle, char* buffer, size_t size, size_t* got) {
  *got = 0;
  ssize_t n = RetryOnInterrupt([&] { return read(handle, buffer, size); });
  if (n == -1) return errno;
  *got = static_cast<size_t>(n);
  return 0;
}

int PosixHostFiles::ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) {
  *got = 0;
  ssize_t n =
      RetryOnInterrupt([&] { return pread(handle, buffer, size, static_cast<off_t>(offset)); });
  if (n == -1) return errno;
  *got = static_cast<size_t>(n);
  return 0;
}

int PosixHostFiles::Write(int handle, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = RetryOnInterrupt([&] { return write(handle, data, size); });
    if (n == -1) return errno;
    // A write that takes nothing would repeat for ever; the device is at fault.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int PosixHostFiles::Truncate(int handle, uint64_t size) {
  if (RetryOnInterrupt([&] { return ftruncate(handle, static_cast<off_t>(size)); }) != 0) {
    return errno;
  }
  return 0;
}

int PosixHostFiles::Close(int handle) {
  // The descriptor is gone even when close reports an interruption; trying again could
  // close a file that another part of the program has just opened.
  if (close(handle) != 0 && errno != EINTR) return errno;
  return 0;
}

int PosixHostFiles::Remove(const std::string& path) {
  if (unlink(path.c_str()) != 0) return errno;
  return 0;
}

int PosixHostFiles::MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) return errno;
  return 0;
}

int PosixHostFiles::WorkingDirectory(std::string* path) {
  path->clear();
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      *path = buffer.c_str();
      return 0;
    }
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vestra
