#pragma once

#include <string>
#include <vector>

#include "host/forwarding_host_files.h"

namespace vestra {

/// Thrown by a FaultyHostFiles at the call it was told to stop at: the process ends
/// there, as if killed.
struct HostStopped {};

/// Passes every call to another HostFiles, counting them, and makes a chosen one fail:
/// FailAt(n, error) fails call number n (from 1) once, or every call from n on when
/// persistent. A failed call does nothing and returns the error. How the host names its
/// files, and who owns them, is no call that can fail: those are the inner host's.
class FaultyHostFiles : public ForwardingHostFiles {
 public:
  explicit FaultyHostFiles(HostFiles& inner) : ForwardingHostFiles(inner) {}

  void FailAt(long call, HostError error, bool persistent = false);
  /// Call number n (from 1) throws HostStopped without doing anything; every later call
  /// does nothing and fails, so that nothing more reaches the files, as after a kill.
  void StopAt(long call) { stop_at_ = call; }
  bool stopped() const { return stopped_; }
  long calls() const { return calls_; }
  /// The calls counted so far, by name ("Open", "Write", ...), in order.
  const std::vector<std::string>& log() const { return log_; }

  HostError Stat(const std::string& path, HostStat* out) override;
  HostError StatLink(const std::string& path, HostStat* out) override;
  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override;
  /// Counted as "Open".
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
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override;
  HostError RealPath(const std::string& path, std::string* real) override;
  HostError MayWrite(const std::string& path) override;

 private:
  /// Counts a call; returns the error to fail it with, or kNone.
  HostError Count(const char* name);

  long calls_ = 0;
  long fail_at_ = 0;
  HostError fail_error_ = HostError::kNone;
  bool persistent_ = false;
  long stop_at_ = 0;
  bool stopped_ = false;
  std::vector<std::string> log_;
};

}  // namespace vestra
