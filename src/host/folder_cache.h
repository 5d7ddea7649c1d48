#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host_files.h"

namespace vestra {

/// folder and name joined into one host path; a name in "." stands alone.
inline std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

/// What a look for a name in a host folder found: the name as the folder spells it.
struct EntryLookup {
  HostError err = HostError::kNone;
  bool found = false;
  std::string name;
};

/// What the run knows of the names in the host folders it has looked into, so that the
/// cost of a look-up does not grow with what a folder holds: a name is first looked for
/// as spelt, by one Stat; only when that spelling is missing is the folder listed (or,
/// in a folder of many names, a name of few letters probed in its every spelling), once
/// a run. A folder is known by its identity, so that two spellings of its path share what
/// is known of it. The run's own making and removing of names keeps what is known true.
/// A name the host refuses is answered as the host answers it.
class FolderCache {
 public:
  explicit FolderCache(HostFiles& files);
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  /// The exact name when folder holds it, otherwise the first name in byte order that
  /// differs from it only in ASCII case; found is false when there is none.
  EntryLookup Find(const std::string& folder, const std::string& wanted);
  /// folder, as the caller's Stat found it.
  void Know(const std::string& folder, const HostStat& stat);
  /// The run has made name in folder.
  void Made(const std::string& folder, const std::string& name);
  /// The run has removed name from folder.
  void Removed(const std::string& folder, const std::string& name);

 private:
  struct Known;
  struct IdentityHash {
    size_t operator()(const FileIdentity& identity) const {
      return std::hash<uint64_t>()(identity.file * 31 + identity.volume);
    }
  };
  /// A folder as a look at it found it: which it is and the size the host gives it.
  struct FolderSeen {
    explicit FolderSeen(const HostStat& stat) : identity(stat.identity), size(stat.size) {}
    FileIdentity identity;
    uint64_t size;
  };

  std::optional<EntryLookup> Probe(const std::string& folder, Known& known,
                                   const std::string& wanted);
  /// What is known of folder, or nullptr when the folder cannot be told apart.
  Known* KnownOf(const std::string& folder);

  HostFiles& files_;
  std::unordered_map<std::string, FolderSeen> identities_;
  std::unordered_map<FileIdentity, std::unique_ptr<Known>, IdentityHash> known_;
};

}  // namespace vestra
