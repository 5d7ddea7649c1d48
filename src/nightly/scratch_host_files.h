#pragma once

#include <string>

#include "host/host_files.h"

namespace vestra {

/// The host with every path moved into a scratch folder, so that a night run over it
/// works on copies and never reaches the board: an absolute path /a/b stands at
/// SCRATCH/root/a/b, a path on a drive X:\a at SCRATCH/drive-X/a, and a path relative to
/// the working folder at SCRATCH/work/. Handles are the inner host's own.
class ScratchHostFiles : public HostFiles {
 public:
  ScratchHostFiles(HostFiles& inner, std::string scratch)
      : inner_(inner), scratch_(std::move(scratch)) {}

  /// Where path stands in the scratch folder.
  std::string InScratch(const std::string& path) const;

  HostError Stat(const std::string& path, HostStat* out) override {
    return inner_.Stat(InScratch(path), out);
  }
  HostError StatLink(const std::string& path, HostStat* out) override {
    return inner_.StatLink(InScratch(path), out);
  }
  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return inner_.ListDirectory(InScratch(path), names);
  }
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    return inner_.Open(InScratch(path), mode, handle);
  }
  HostError OpenWithPermissions(const std::string& path, HostOpenMode mode, uint32_t permissions,
                                int* handle) override {
    return inner_.OpenWithPermissions(InScratch(path), mode, permissions, handle);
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
  // Copies that go when the preview ends need not reach the disk.
  HostError SyncFile(int) override { return HostError::kNone; }
  HostError Close(int handle) override { return inner_.Close(handle); }
  HostError Remove(const std::string& path) override { return inner_.Remove(InScratch(path)); }
  HostError Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(InScratch(from), InScratch(to));
  }
  HostError MakeDirectory(const std::string& path) override {
    return inner_.MakeDirectory(InScratch(path));
  }
  HostError RemoveFolder(const std::string& path) override {
    return inner_.RemoveFolder(InScratch(path));
  }
  HostError CopyOwnership(const std::string& from, const std::string& to) override {
    return inner_.CopyOwnership(InScratch(from), InScratch(to));
  }
  HostError SyncFolder(const std::string&) override { return HostError::kNone; }
  HostError LockFolder(const std::string& path, int* handle) override {
    return inner_.LockFolder(InScratch(path), handle);
  }
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override {
    return inner_.HeldOpenElsewhere(InScratch(path), held);
  }
  /// The real path, back in the board's terms.
  HostError RealPath(const std::string& path, std::string* real) override;
  bool NamesIgnoreCase() const override { return inner_.NamesIgnoreCase(); }
  HostError StoredName(const std::string& path, const std::string& asked,
                       std::string* name) override {
    return inner_.StoredName(InScratch(path), asked, name);
  }
  std::string DriveRoot(char drive) const override { return inner_.DriveRoot(drive); }

 private:
  HostFiles& inner_;
  std::string scratch_;
};

}  // namespace vestra
