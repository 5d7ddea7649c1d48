#pragma once

#include <string>

#include "host/forwarding_host_files.h"

namespace vestra {

/// The host with every path moved into a scratch folder, so that a night run over it
/// works on copies and never reaches the board: an absolute path /a/b stands at
/// SCRATCH/root/a/b, a path on a drive X:\a at SCRATCH/drive-X\a, and a path relative to
/// the working folder at SCRATCH/work/. Handles are the inner host's own. Whose folder
/// the working folder is stays the board's question: a night that the board's owner
/// would refuse is refused over the copies too.
class ScratchHostFiles : public ForwardingHostFiles {
 public:
  ScratchHostFiles(HostFiles& inner, std::string scratch)
      : ForwardingHostFiles(inner), scratch_(std::move(scratch)) {}

  /// Where path stands in the scratch folder.
  std::string InScratch(const std::string& path) const;

  HostError Stat(const std::string& path, HostStat* out) override {
    return inner().Stat(InScratch(path), out);
  }
  HostError StatLink(const std::string& path, HostStat* out) override {
    return inner().StatLink(InScratch(path), out);
  }
  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    return inner().ListDirectory(InScratch(path), names);
  }
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    return inner().Open(InScratch(path), mode, handle);
  }
  HostError OpenWithPermissions(const std::string& path, HostOpenMode mode, uint32_t permissions,
                                int* handle) override {
    return inner().OpenWithPermissions(InScratch(path), mode, permissions, handle);
  }
  // Copies that go when the preview ends need not reach the disk.
  HostError SyncFile(int) override { return HostError::kNone; }
  HostError Remove(const std::string& path) override { return inner().Remove(InScratch(path)); }
  HostError Rename(const std::string& from, const std::string& to) override {
    return inner().Rename(InScratch(from), InScratch(to));
  }
  HostError MakeDirectory(const std::string& path) override {
    return inner().MakeDirectory(InScratch(path));
  }
  HostError RemoveFolder(const std::string& path) override {
    return inner().RemoveFolder(InScratch(path));
  }
  HostError CopyOwnership(const std::string& from, const std::string& to) override {
    return inner().CopyOwnership(InScratch(from), InScratch(to));
  }
  HostError SyncFolder(const std::string&) override { return HostError::kNone; }
  HostError LockFolder(const std::string& path, int* handle) override {
    return inner().LockFolder(InScratch(path), handle);
  }
  HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                              int* handle) override {
    return inner().LockFolderWaiting(InScratch(path), most, handle);
  }
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override {
    return inner().HeldOpenElsewhere(InScratch(path), held);
  }
  HostError MayWrite(const std::string& path) override { return inner().MayWrite(InScratch(path)); }
  /// The real path, back in the board's terms.
  HostError RealPath(const std::string& path, std::string* real) override;
  HostError StoredName(const std::string& path, const std::string& asked,
                       std::string* name) override {
    return inner().StoredName(InScratch(path), asked, name);
  }

 private:
  std::string scratch_;
};

}  // namespace vestra
