#pragma once

#include "host/host_files.h"

namespace vestra {

/// The host files of a POSIX machine.
class PosixHostFiles : public HostFiles {
 public:
  HostError Stat(const std::string& path, HostStat* out) override;
  HostError StatLink(const std::string& path, HostStat* out) override;
  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override;
  HostError OpenWithPermissions(const std::string& path, HostOpenMode mode, uint32_t permissions,
                                int* handle) override;
  HostError Read(int handle, char* buffer, size_t size, size_t* got) override;
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) override;
  HostError Write(int handle, const char* data, size_t size) override;
  HostError Reserve(int handle, uint64_t size) override;
  HostError CopyRange(int from_handle, uint64_t offset, uint64_t size, int to_handle) override;
  HostError Truncate(int handle, uint64_t size) override;
  HostError SyncFile(int handle) override;
  HostError Close(int handle) override;
  HostError Remove(const std::string& path) override;
  HostError Rename(const std::string& from, const std::string& to) override;
  HostError MakeDirectory(const std::string& path) override;
  HostError RemoveFolder(const std::string& path) override;
  HostError CopyOwnership(const std::string& from, const std::string& to) override;
  HostError SyncFolder(const std::string& path) override;
  HostError LockFolder(const std::string& path, int* handle) override;
  /// A blocking flock, which a timer's signal ends when the time runs out.
  HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                              int* handle) override;
  HostError OtherOwner(const std::string& path, std::string* owner) override;
  /// By a write lease, which the kernel grants only while no one else has the file open.
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override;
  HostError RealPath(const std::string& path, std::string* real) override;
  HostError MayWrite(const std::string& path) override;
};

}  // namespace vestra
