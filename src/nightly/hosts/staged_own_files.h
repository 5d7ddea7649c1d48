#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/forwarding_host_files.h"
#include "nightly/commit/journal.h"

namespace vestra {

/// The run log and the error file of a chunk's run, kept out of their places until the
/// chunk is put in place: every other call goes through, while each of these files is
/// shown to the run as the file it is, its first bytes read from it, and what the run
/// writes to it goes to a file of its own in the night's folder. The run cannot tell the
/// difference: opening for appending finds the file's end marks and cuts them off as it
/// would, so what the commit makes of the file is what the run appending to it directly
/// would have left, and a run that failed or was killed has changed neither file.
class StagedOwnFiles : public ForwardingHostFiles {
 public:
  /// One file: the host path the run names it by, and where its new bytes are staged.
  struct Staged {
    std::string file;
    std::string staged;
  };

  StagedOwnFiles(HostFiles& inner, std::vector<Staged> files);

  /// Empties every staged file and looks at the files as they are; call it before the run.
  HostError Begin();
  /// What the commit does to each file the run wrote to or made, once the staged bytes
  /// are on the disk. A file the run left as it was has none.
  std::vector<Addition> Additions() const;

  HostError Stat(const std::string& path, HostStat* out) override;
  HostError StatLink(const std::string& path, HostStat* out) override;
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
  HostError CopyOwnership(const std::string& from, const std::string& to) override;
  HostError StoredName(const std::string& path, const std::string& asked,
                       std::string* name) override;

 private:
  /// One file as the run sees it: the first keep bytes of the file in its place, then
  /// the staged bytes.
  struct Shown {
    Staged names;
    /// The file was in its place before the run.
    bool existed = false;
    /// It is there as the run sees it (it existed, or the run made it).
    bool exists = false;
    uint64_t before = 0;
    uint64_t keep = 0;
    uint64_t staged_size = 0;
  };
  /// A handle the run holds on a shown file.
  struct ShownHandle {
    size_t file = 0;
    int staged = -1;
    /// The file in its place, opened for reading when its bytes are first read.
    int original = -1;
    uint64_t position = 0;
    bool open = false;
  };

  Shown* ShownAt(const std::string& path);
  ShownHandle* HandleOf(int handle);
  HostError ReadOriginal(ShownHandle& open, uint64_t offset, char* buffer, size_t size,
                         size_t* got);

  std::vector<Shown> shown_;
  std::vector<ShownHandle> handles_;
};

}  // namespace vestra
