#pragma once

#include <string>

#include "host/forwarding_host_files.h"

namespace vestra {

/// Passes every call through and keeps the first failure that a run may have passed over
/// without ending: VESTRA goes on after access denied, so a copy it could not make or
/// write in full still ends a run with status 0. A missing name met while looking, a
/// folder that may not be listed and an existing $vestra folder are part of good runs
/// and are not kept.
class WatchedHostFiles : public ForwardingHostFiles {
 public:
  explicit WatchedHostFiles(HostFiles& inner) : ForwardingHostFiles(inner) {}

  /// The first failure that may have left a copy short, or kNone.
  HostError failure() const { return failure_; }
  const std::string& failed_path() const { return failed_path_; }
  /// The last call that failed, whether or not a good run meets such failures: the
  /// file a run that ended with an error ended at.
  HostError last_error() const { return last_error_; }
  const std::string& last_failed_path() const { return last_failed_path_; }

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
  HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                              int* handle) override;
  // How the host names its files (NamesIgnoreCase, DriveRoot, StoredName) is no call
  // that can fail: the forwarding base passes it on.
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override {
    return Keep(inner().HeldOpenElsewhere(path, held), path);
  }
  HostError RealPath(const std::string& path, std::string* real) override {
    return Keep(inner().RealPath(path, real), path);
  }
  HostError MayWrite(const std::string& path) override {
    return Keep(inner().MayWrite(path), path);
  }

 private:
  /// Keeps error unless allowed; returns it.
  HostError Keep(HostError error, const std::string& path, bool missing_allowed = false);

  HostError failure_ = HostError::kNone;
  std::string failed_path_;
  HostError last_error_ = HostError::kNone;
  std::string last_failed_path_;
};

}  // namespace vestra
