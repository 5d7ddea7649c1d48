#pragma once

#include <string>
#include <vector>

#include "host/host_files.h"

namespace vestra {

/// Passes every call to another HostFiles, counting them, and makes a chosen one fail:
/// FailAt(n, err) fails call number n (from 1) once, or every call from n on when
/// persistent. A failed call does nothing and returns err.
class FaultyHostFiles : public HostFiles {
 public:
  explicit FaultyHostFiles(HostFiles& inner) : inner_(inner) {}

  void FailAt(long call, int err, bool persistent = false);
  long calls() const { return calls_; }
  /// The calls counted so far, by name ("Open", "Write", ...), in order.
  const std::vector<std::string>& log() const { return log_; }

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

 private:
  /// Counts a call; returns the errno to fail it with, or 0.
  int Count(const char* name);

  HostFiles& inner_;
  long calls_ = 0;
  long fail_at_ = 0;
  int fail_errno_ = 0;
  bool persistent_ = false;
  std::vector<std::string> log_;
};

}  // namespace vestra
