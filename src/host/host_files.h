#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vestra {

/// What a host path names.
struct HostStat {
  bool is_directory = false;
  /// Some write bit (owner, group or other) is set.
  bool writable = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
};

enum class HostOpenMode {
  kRead,
  /// Created when missing, emptied when present.
  kWriteTruncate,
  /// Created when missing; read and write, every write at the end.
  kAppend,
};

/// The host's file services, one call each. Every operation returns 0 or the errno
/// the host reported; mapping errno to the board's codes is the caller's business.
/// Paths are host paths (already resolved from the board's spelling).
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  virtual int Stat(const std::string& path, HostStat* out) = 0;
  /// The names in a directory, "." and ".." left out, in no particular order.
  virtual int ListDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  virtual int Open(const std::string& path, HostOpenMode mode, int* handle) = 0;
  /// Up to size bytes at the current position; *got = 0 at the end.
  virtual int Read(int handle, char* buffer, size_t size, size_t* got) = 0;
  /// Up to size bytes at offset, leaving the current position alone.
  virtual int ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) = 0;
  /// All size bytes, or an error.
  virtual int Write(int handle, const char* data, size_t size) = 0;
  virtual int Truncate(int handle, uint64_t size) = 0;
  virtual int Close(int handle) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int MakeDirectory(const std::string& path) = 0;
  /// The working directory (where the program's own files live).
  virtual int WorkingDirectory(std::string* path) = 0;
};

/// The POSIX implementation.
class PosixHostFiles : public HostFiles {
 public:
  int Stat(const std::string& path, HostStat* out) override;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  int Open(const std::string& path, HostOpenMode mode, int* handle) override;
  int Read(int handle, char* buffer, size_t size, size_t* got) override;
  int ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) override;
  int Write(int handle, const char* data, size_t size) override;
  int Truncate(int handle, uint64_t size) override;
  int Close(int handle) override;
  int Remove(const std::string& path) override;
  int MakeDirectory(const std::string& path) override;
  int WorkingDirectory(std::string* path) override;
};

/// The board's code for a host errno (ENOENT 53, ENOTDIR 76, EACCES 75, ENOSPC 61, ...);
/// anything unknown gives 57.
int ErrorCodeFromErrno(int err);

}  // namespace vestra
