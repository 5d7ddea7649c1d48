#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace vestra {

/// Host files that pass every call to other host files: the base of a host that changes
/// a few calls of another (counts them, fails them, watches them, stages them), which
/// overrides just those. A call added to HostFiles is forwarded here once, and so reaches
/// the inner host through every such host.
class ForwardingHostFiles : public HostFiles {
 public:
  explicit ForwardingHostFiles(HostFiles& inner) : inner_(inner) {}

  HostError Stat(const std::string& path, HostStat* out) override { return inner_.Stat(path, out); }
  HostError StatLink(const std::string& path, HostStat* out) override {
    return inner_.StatLink(path, out);
  }
  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return inner_.ListDirectory(path, names);
  }
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    return inner_.Open(path, mode, handle);
  }
  HostError OpenWithPermissions(const std::string& path, HostOpenMode mode, uint32_t permissions,
                                int* handle) override {
    return inner_.OpenWithPermissions(path, mode, permissions, handle);
  }
  HostError Read(int handle, char* buffer, size_t size, size_t* got) override {
    return inner_.Read(handle, buffer, size, got);
  }
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) override {
    return inner_.ReadAt(handle, offset, buffer, size, got);
  }
  HostError Write(int handle, const char* data, size_t size) override {
    return inner_.Write(handle, data, size);
  }
  HostError Reserve(int handle, uint64_t size) override { return inner_.Reserve(handle, size); }
  HostError CopyRange(int from_handle, uint64_t offset, uint64_t size, int to_handle) override {
    return inner_.CopyRange(from_handle, offset, size, to_handle);
  }
  HostError Truncate(int handle, uint64_t size) override { return inner_.Truncate(handle, size); }
  HostError SyncFile(int handle) override { return inner_.SyncFile(handle); }
  HostError Close(int handle) override { return inner_.Close(handle); }
  HostError Remove(const std::string& path) override { return inner_.Remove(path); }
  HostError Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }
  HostError MakeDirectory(const std::string& path) override { return inner_.MakeDirectory(path); }
  HostError RemoveFolder(const std::string& path) override { return inner_.RemoveFolder(path); }
  HostError CopyOwnership(const std::string& from, const std::string& to) override {
    return inner_.CopyOwnership(from, to);
  }
  HostError SyncFolder(const std::string& path) override { return inner_.SyncFolder(path); }
  HostError MayWrite(const std::string& path) override { return inner_.MayWrite(path); }
  HostError LockFolder(const std::string& path, int* handle) override {
    return inner_.LockFolder(path, handle);
  }
  HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                              int* handle) override {
    return inner_.LockFolderWaiting(path, most, handle);
  }
  HostError OtherOwner(const std::string& path, std::string* owner) override {
    return inner_.OtherOwner(path, owner);
  }
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override {
    return inner_.HeldOpenElsewhere(path, held);
  }
  HostError RealPath(const std::string& path, std::string* real) override {
    return inner_.RealPath(path, real);
  }
  bool NamesIgnoreCase() const override { return inner_.NamesIgnoreCase(); }
  HostError StoredName(const std::string& path, const std::string& asked,
                       std::string* name) override {
    return inner_.StoredName(path, asked, name);
  }
  std::string DriveRoot(char drive) const override { return inner_.DriveRoot(drive); }

 protected:
  HostFiles& inner() const { return inner_; }

 private:
  HostFiles& inner_;
};

}  // namespace vestra
