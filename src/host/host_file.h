#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_files.h"

namespace vestra {

/// One open host file, which it closes when it goes: every handle the program opens has
/// one owner, and no path out of a reader, a failure or an exception leaves one open.
/// The close at the end is quiet, since no one is left to hear of its failure: a caller
/// that must know how the close went, or that a stopped host stops it, calls Close
/// itself.
class HostFile {
 public:
  HostFile() = default;
  /// Takes handle, as files opened it; -1 is no file.
  HostFile(HostFiles& files, int handle) : files_(&files), handle_(handle) {}
  HostFile(HostFile&& other) noexcept : files_(other.files_), handle_(other.Release()) {}
  HostFile& operator=(HostFile&& other) noexcept {
    if (this != &other) {
      Close();
      files_ = other.files_;
      handle_ = other.Release();
    }
    return *this;
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() {
    // Nothing throws out of a destructor: a host that throws from a close (a test's host
    // that stops the process there) has ended this file's use either way.
    try {
      Close();
    } catch (...) {
    }
  }

  /// Opens path as files.Open does, into file.
  static HostError Open(HostFiles& files, const std::string& path, HostOpenMode mode,
                        HostFile* file) {
    int handle = -1;
    HostError err = files.Open(path, mode, &handle);
    *file = HostFile(files, err == HostError::kNone ? handle : -1);
    return err;
  }

  bool is_open() const { return handle_ >= 0; }
  int handle() const { return handle_; }
  HostFiles& files() const { return *files_; }

  /// As HostFiles::Read and ReadAt on the handle; a file already closed is a device error.
  HostError Read(char* buffer, size_t size, size_t* got) const {
    *got = 0;
    return is_open() ? files_->Read(handle_, buffer, size, got) : HostError::kOther;
  }
  HostError ReadAt(uint64_t offset, char* buffer, size_t size, size_t* got) const {
    *got = 0;
    return is_open() ? files_->ReadAt(handle_, offset, buffer, size, got) : HostError::kOther;
  }

  /// Closes the file now and gives the host's answer; the handle is gone whatever it
  /// says. Closing a file that is not open does nothing.
  HostError Close() {
    if (!is_open()) return HostError::kNone;
    return files_->Close(Release());
  }
  /// Gives up the handle without closing it.
  int Release() {
    int handle = handle_;
    handle_ = -1;
    return handle;
  }

 private:
  HostFiles* files_ = nullptr;
  int handle_ = -1;
};

}  // namespace vestra
