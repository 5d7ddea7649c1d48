#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace vestra {

/// The name of the one-run-at-a-time lock file that LockFolder keeps in a folder.
inline constexpr const char* kLockFileName = "VESTRA.LCK";

/// The host files of a Windows machine, through the wide-character Win32 calls. Host
/// paths are the board's code-page-437 bytes; each byte becomes its CP437 glyph in the
/// UTF-16 name, and names come back the same way.
class Win32HostFiles : public HostFiles {
 public:
  Win32HostFiles();
  ~Win32HostFiles() override;
  Win32HostFiles(const Win32HostFiles&) = delete;
  Win32HostFiles& operator=(const Win32HostFiles&) = delete;

  HostError Stat(const std::string& path, HostStat* out) override;
  HostError StatLink(const std::string& path, HostStat* out) override;
  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override;
  /// Windows keeps no permission bits: the file is opened, or made, as Open does.
  HostError OpenWithPermissions(const std::string& path, HostOpenMode mode, uint32_t permissions,
                                int* handle) override;
  HostError Read(int handle, char* buffer, size_t size, size_t* got) override;
  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) override;
  HostError Write(int handle, const char* data, size_t size) override;
  /// Through a buffer of the program's: Windows has no copy between two open files.
  HostError CopyRange(int from_handle, uint64_t offset, uint64_t size, int to_handle) override;
  HostError Truncate(int handle, uint64_t size) override;
  HostError SyncFile(int handle) override;
  HostError Close(int handle) override;
  HostError Remove(const std::string& path) override;
  HostError Rename(const std::string& from, const std::string& to) override;
  HostError MakeDirectory(const std::string& path) override;
  HostError RemoveFolder(const std::string& path) override;
  /// The attributes of the file at from (read-only, hidden, system, archive). Who may
  /// use a file is the folder's on Windows, which a new file in it takes on by itself.
  HostError CopyOwnership(const std::string& from, const std::string& to) override;
  HostError SyncFolder(const std::string& path) override;
  /// Windows cannot lock a folder: the lock is kLockFileName in it, opened with no
  /// sharing and deleted when closed, by Close or by the end of the process.
  HostError LockFolder(const std::string& path, int* handle) override;
  /// Woken by a change of the folder's names: the lock file goes when its holder lets go.
  HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                              int* handle) override;
  /// By opening the file without sharing, which Windows refuses while another open stands.
  HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) override;
  HostError RealPath(const std::string& path, std::string* real) override;
  HostError MayWrite(const std::string& path) override;
  bool NamesIgnoreCase() const override { return true; }
  /// The name the folder keeps, by a search for that one name.
  HostError StoredName(const std::string& path, const std::string& asked,
                       std::string* name) override;
  std::string DriveRoot(char drive) const override;

 private:
  struct OpenFile;
  OpenFile* Find(int handle);
  int NumberFor(void* file, bool append);

  /// The open files by handle; an empty slot is a handle free to be given again.
  std::vector<std::unique_ptr<OpenFile>> open_;
};

}  // namespace vestra
