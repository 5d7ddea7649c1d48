#pragma once

// A file tree held in memory behind the host file services, so that a fuzzed run can
// name any path it likes and still touch no real file.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace vestra::fuzzing {

class MemoryHostFiles : public HostFiles {
 public:
  /// The longest name a folder takes, in bytes, as on the hosts the program runs on.
  static constexpr size_t kLongestName = 255;

  // Both name maps and the open handles may share one node, which lives until the last of them
  // lets go.
  struct Node {
    bool directory = false;
    // On a file this gates opening for writing; on a folder, making names in it, removing files
    // from it and renaming into it.
    bool writable = true;
    uint64_t inode = 0;
    std::string data;
    /// What the disk holds of data: as of the last SyncFile.
    std::string synced;
  };

  /// working_directory is absolute; it and the root are made as folders.
  explicit MemoryHostFiles(std::string working_directory = "/") : cwd_(Normal(working_directory)) {
    // MakeFolders stops at "/" without making it, so the root has to be put in by hand.
    nodes_["/"] = NewNode(true);
    MakeFolders(cwd_);
    // The starting folders count as saved, so a power cut does not take the working directory.
    durable_ = nodes_;
  }

  /// Creates the file (and the folders above it) holding data.
  void AddFile(const std::string& path, std::string data) {
    std::string normal = Normal(path);
    MakeFolders(ParentOf(normal));
    auto node = NewNode(false);
    // These bytes do not use up the capacity, since only Write adds to written_.
    node->data = std::move(data);
    node->synced = node->data;
    // An existing name gets a fresh node, so handles already open on it keep the old bytes.
    nodes_[normal] = node;
    // What a test puts in place is on the disk, with the folders above it.
    for (std::string at = normal; at != "/"; at = ParentOf(at)) durable_[at] = nodes_[at];
  }

  /// Gives the name at path, a file or a folder, the right to be written or takes it away.
  void SetWritable(const std::string& path, bool writable) {
    nodes_.at(Normal(path))->writable = writable;
  }

  /// The power goes: every file holds what its last SyncFile gave the disk, and every
  /// folder the names it had at its last SyncFolder (made, removed and renamed names
  /// since then are undone). Open handles are gone.
  void PowerCut() {
    std::map<std::string, std::shared_ptr<Node>> kept;
    // A parent sorts before its children, so a folder lost takes its names with it.
    for (const auto& [path, node] : durable_) {
      // If "/a" was synced but "/" was not, "/a/f" is saved while "/a" itself is not, and the file
      // is dropped here.
      if (path != "/" && kept.count(ParentOf(path)) == 0) continue;
      if (!node->directory) node->data = node->synced;
      kept[path] = node;
    }
    nodes_ = kept;
    durable_ = kept;
    // The slots stay in the table, marked closed, so a handle number from before the cut is
    // refused and does not come to mean a newer file.
    for (OpenFile& open : handles_) {
      open.open = false;
      open.node.reset();
    }
  }

  /// Every host call reads at most this many bytes, so that buffers are refilled often.
  void set_read_limit(size_t limit) { read_limit_ = limit == 0 ? 1 : limit; }
  /// Writes past this many bytes in all fail as a full disk.
  void set_capacity(uint64_t bytes) { capacity_ = bytes; }

  /// Every file by its absolute path, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& [path, node] : nodes_) {
      if (!node->directory) files[path] = node->data;
    }
    return files;
  }

  HostError Stat(const std::string& path, HostStat* out) override {
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(Normal(path), &node); err != HostError::kNone) return err;
    out->is_directory = node->directory;
    out->read_only = !node->writable;
    // Only the inode varies, so a file keeps its identity through a rename.
    out->identity = FileIdentity{1, node->inode};
    out->size = node->data.size();
    return HostError::kNone;
  }

  HostError ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    std::string folder = Normal(path);
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(folder, &node); err != HostError::kNone) return err;
    if (!node->directory) return HostError::kMissingFolder;
    std::string prefix = folder == "/" ? "/" : folder + "/";
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
         ++it) {
      std::string rest = it->first.substr(prefix.size());
      if (!rest.empty() && rest.find('/') == std::string::npos) names->push_back(rest);
    }
    return HostError::kNone;
  }

  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    *handle = -1;
    std::string normal = Normal(path);
    std::shared_ptr<Node> node;
    HostError err = Lookup(normal, &node);
    // Lookup gives kMissing for an absent folder on the way as well as for an absent file, so the
    // parent is looked up before anything is made.
    if (err == HostError::kMissing && mode != HostOpenMode::kRead) {
      std::shared_ptr<Node> parent;
      if (HostError parent_err = Lookup(ParentOf(normal), &parent); parent_err != HostError::kNone)
        return parent_err;
      if (!parent->directory) return HostError::kMissingFolder;
      if (!parent->writable) return HostError::kDenied;
      // The new node has no synced bytes: if its folder is synced but the file is not, a power cut
      // leaves it empty.
      node = NewNode(false);
      nodes_[normal] = node;
      err = HostError::kNone;
    }
    if (err != HostError::kNone) return err;
    if (node->directory) return HostError::kDenied;
    // Checked at opening only; a handle already open for writing stays so if the flag changes
    // later.
    if (mode != HostOpenMode::kRead && !node->writable) return HostError::kDenied;
    // The synced copy is left alone, so the old contents return if the power goes before the next
    // SyncFile.
    if (mode == HostOpenMode::kWriteTruncate) node->data.clear();
    // Slots are not reused, so the table grows with each opening and a closed number stays
    // invalid.
    handles_.push_back(OpenFile{node, mode, 0, true});
    *handle = static_cast<int>(handles_.size()) - 1;
    return HostError::kNone;
  }

  HostError MayWrite(const std::string& path) override {
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(Normal(path), &node); err != HostError::kNone) return err;
    return node->writable ? HostError::kNone : HostError::kDenied;
  }

  HostError Read(int handle, char* buffer, size_t size, size_t* got) override {
    *got = 0;
    OpenFile* open = Handle(handle);
    if (open == nullptr) return HostError::kOther;
    if (HostError err = ReadAt(handle, open->position, buffer, size, got); err != HostError::kNone)
      return err;
    open->position += *got;
    return HostError::kNone;
  }

  HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) override {
    *got = 0;
    OpenFile* open = Handle(handle);
    if (open == nullptr) return HostError::kOther;
    const std::string& data = open->node->data;
    // Reading at or past the end succeeds with nothing read, and the subtraction below cannot
    // wrap.
    if (offset >= data.size()) return HostError::kNone;
    // With 10 bytes of data, offset 8, a request for 4 and a limit of 3, the smallest of 4, 3 and
    // 2 is taken: 2 bytes.
    size_t count = std::min({size, read_limit_, data.size() - static_cast<size_t>(offset)});
    std::memcpy(buffer, data.data() + offset, count);
    *got = count;
    return HostError::kNone;
  }

  HostError Write(int handle, const char* data, size_t size) override {
    OpenFile* open = Handle(handle);
    if (open == nullptr || open->mode == HostOpenMode::kRead) return HostError::kOther;
    if (written_ + size > capacity_) return HostError::kFull;
    written_ += size;
    std::string& bytes = open->node->data;
    if (open->mode == HostOpenMode::kAppend) open->position = bytes.size();
    const auto position = static_cast<size_t>(open->position);
    if (bytes.size() < position + size) bytes.resize(position + size);
    bytes.replace(position, size, data, size);
    open->position += size;
    return HostError::kNone;
  }

  HostError CopyRange(int from_handle, uint64_t offset, uint64_t size, int to_handle) override {
    OpenFile* from = Handle(from_handle);
    if (from == nullptr) return HostError::kOther;
    const std::string& data = from->node->data;
    // Comparing against the remainder avoids offset + size, which could wrap. The range must lie
    // wholly inside the file; there is no short copy.
    if (offset > data.size() || size > data.size() - offset) return HostError::kOther;
    // A copy of the bytes first: the two handles may name one file.
    std::string bytes = data.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
    // Write applies the target handle's mode, position and the capacity; the source handle's
    // position does not move.
    return Write(to_handle, bytes.data(), bytes.size());
  }

  HostError Truncate(int handle, uint64_t size) override {
    OpenFile* open = Handle(handle);
    if (open == nullptr || open->mode == HostOpenMode::kRead) return HostError::kOther;
    open->node->data.resize(static_cast<size_t>(size));
    return HostError::kNone;
  }

  HostError Close(int handle) override {
    OpenFile* open = Handle(handle);
    if (open == nullptr) return HostError::kOther;
    open->open = false;
    open->node.reset();
    return HostError::kNone;
  }

  HostError Remove(const std::string& path) override {
    std::string normal = Normal(path);
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(normal, &node); err != HostError::kNone) return err;
    if (node->directory) return HostError::kDenied;
    std::shared_ptr<Node> parent;
    Lookup(ParentOf(normal), &parent);
    if (!parent->writable) return HostError::kDenied;
    // Only the present name goes. The saved one stays until the folder is synced, so a power cut
    // before then brings the file back.
    nodes_.erase(normal);
    return HostError::kNone;
  }

  HostError MakeDirectory(const std::string& path) override {
    std::string normal = Normal(path);
    std::shared_ptr<Node> node;
    HostError err = Lookup(normal, &node);
    // A file and a folder of that name are refused alike.
    if (err == HostError::kNone) return HostError::kDenied;
    if (err != HostError::kMissing) return err;
    std::shared_ptr<Node> parent;
    if (HostError parent_err = Lookup(ParentOf(normal), &parent); parent_err != HostError::kNone)
      return parent_err;
    if (!parent->directory) return HostError::kMissingFolder;
    if (!parent->writable) return HostError::kDenied;
    nodes_[normal] = NewNode(true);
    return HostError::kNone;
  }

  // The tree has no links, so there is nothing to tell apart from Stat.
  HostError StatLink(const std::string& path, HostStat* out) override { return Stat(path, out); }

  HostError RemoveFolder(const std::string& path) override {
    std::string normal = Normal(path);
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(normal, &node); err != HostError::kNone) return err;
    if (!node->directory) return HostError::kMissingFolder;
    std::vector<std::string> names;
    ListDirectory(normal, &names);
    if (!names.empty()) return HostError::kDenied;
    nodes_.erase(normal);
    return HostError::kNone;
  }

  /// Ownership is one flag here: whether the file may be written.
  HostError CopyOwnership(const std::string& from, const std::string& to) override {
    std::shared_ptr<Node> source;
    std::shared_ptr<Node> target;
    if (HostError err = Lookup(Normal(from), &source); err != HostError::kNone) return err;
    if (HostError err = Lookup(Normal(to), &target); err != HostError::kNone) return err;
    // The flag has no synced copy, so a power cut does not undo this change.
    target->writable = source->writable;
    return HostError::kNone;
  }

  HostError SyncFile(int handle) override {
    OpenFile* open = Handle(handle);
    if (open == nullptr) return HostError::kOther;
    // Saves the bytes whichever handle wrote them, but not the name: a new file also needs
    // SyncFolder on its folder.
    open->node->synced = open->node->data;
    return HostError::kNone;
  }

  HostError SyncFolder(const std::string& path) override {
    std::string folder = Normal(path);
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(folder, &node); err != HostError::kNone) return err;
    // The folder's old saved names go first, so that names removed or renamed away since do not
    // survive. The root is spared because ParentOf gives "/" for "/" itself.
    for (auto it = durable_.begin(); it != durable_.end();) {
      it = it->first != "/" && ParentOf(it->first) == folder ? durable_.erase(it) : std::next(it);
    }
    for (const auto& [name, entry] : nodes_) {
      // Direct children only: syncing "/a" saves the name "/a/b", while "/a/b/f" waits for a sync
      // of "/a/b".
      if (name != "/" && ParentOf(name) == folder) durable_[name] = entry;
    }
    return HostError::kNone;
  }

  HostError Rename(const std::string& from, const std::string& to) override {
    std::string source = Normal(from);
    std::string target = Normal(to);
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(source, &node); err != HostError::kNone) return err;
    std::shared_ptr<Node> parent;
    if (HostError err = Lookup(ParentOf(target), &parent); err != HostError::kNone) return err;
    if (!parent->directory) return HostError::kMissingFolder;
    if (!parent->writable) return HostError::kDenied;
    // Erasing before setting the target lets a file be renamed to its own name without being lost;
    // the local pointer keeps the node alive between the two steps.
    nodes_.erase(source);
    // A file already under the target name is replaced. The saved names change only by SyncFolder,
    // so a move between folders needs both synced to last.
    nodes_[target] = node;
    if (node->directory) MoveFolderContents(source, target);
    return HostError::kNone;
  }

  /// One process: the lock is always had.
  HostError LockFolder(const std::string& path, int* handle) override {
    std::shared_ptr<Node> node;
    if (HostError err = Lookup(Normal(path), &node); err != HostError::kNone) return err;
    // The lock is an ordinary read-only entry in the handle table, so Close gives it back and
    // Write refuses it.
    handles_.push_back(OpenFile{node, HostOpenMode::kRead, 0, true});
    *handle = static_cast<int>(handles_.size()) - 1;
    return HostError::kNone;
  }

 private:
  struct OpenFile {
    std::shared_ptr<Node> node;
    HostOpenMode mode;
    // Moved by Read and Write; ReadAt leaves it alone.
    uint64_t position;
    bool open;
  };

  std::shared_ptr<Node> NewNode(bool directory) {
    auto node = std::make_shared<Node>();
    node->directory = directory;
    node->inode = ++last_inode_;
    return node;
  }

  // Gives null for a negative, unknown or closed number. The pointer leads into a vector, so it
  // must not be kept across an Open or LockFolder, which may move the entries.
  OpenFile* Handle(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= handles_.size()) return nullptr;
    OpenFile& open = handles_[static_cast<size_t>(handle)];
    return open.open ? &open : nullptr;
  }

  /// The absolute path with "." and ".." worked out and no trailing "/".
  std::string Normal(const std::string& path) const {
    // In "/w", the path "../x//./y/" becomes "/w/../x//./y/" and ends as "/x/y".
    std::string full = !path.empty() && path[0] == '/' ? path : cwd_ + "/" + path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
      size_t end = full.find('/', start);
      if (end == std::string::npos) end = full.size();
      std::string part = full.substr(start, end - start);
      if (part == "..") {
        // At the root ".." stays at the root. This works on the text alone: "/none/../f" is "/f"
        // whether or not "/none" exists.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    std::string normal;
    for (const auto& part : parts) normal += "/" + part;
    return normal.empty() ? "/" : normal;
  }

  // Takes a normal path: "/a/b" gives "/a", and both "/a" and "/" give "/", so a loop going upward
  // must itself stop at the root.
  static std::string ParentOf(const std::string& normal) {
    size_t cut = normal.find_last_of('/');
    return cut == 0 ? "/" : normal.substr(0, cut);
  }

  /// Walks from the root: a file on the way gives HostError::kMissingFolder, a missing name
  /// HostError::kMissing.
  HostError Lookup(const std::string& normal, std::shared_ptr<Node>* found) const {
    size_t at = 0;
    for (;;) {
      size_t next = normal.find('/', at + 1);
      // A name longer than a folder takes is refused, as a real host refuses it.
      if ((next == std::string::npos ? normal.size() : next) - at - 1 > kLongestName) {
        return HostError::kBadName;
      }
      std::string prefix = next == std::string::npos ? normal : normal.substr(0, next);
      auto it = nodes_.find(prefix);
      if (it == nodes_.end()) return HostError::kMissing;
      if (next == std::string::npos) {
        *found = it->second;
        return HostError::kNone;
      }
      if (!it->second->directory) return HostError::kMissingFolder;
      at = next;
    }
  }

  /// A folder renamed takes what it holds with it. What the disk holds of its names is
  /// the folder's own, wherever its name stands: under either name after a power cut.
  void MoveFolderContents(const std::string& source, const std::string& target) {
    const std::string from = source + "/";
    std::map<std::string, std::shared_ptr<Node>> moved;
    for (auto it = nodes_.lower_bound(from); it != nodes_.end() && it->first.starts_with(from);) {
      moved[target + "/" + it->first.substr(from.size())] = it->second;
      it = nodes_.erase(it);
    }
    nodes_.insert(moved.begin(), moved.end());
    std::map<std::string, std::shared_ptr<Node>> durable;
    for (auto it = durable_.lower_bound(from); it != durable_.end() && it->first.starts_with(from);
         ++it) {
      durable[target + "/" + it->first.substr(from.size())] = it->second;
    }
    for (auto& [path, entry] : durable) durable_[path] = entry;
  }

  void MakeFolders(const std::string& normal) {
    if (normal == "/") return;
    MakeFolders(ParentOf(normal));
    // Folders already there keep their nodes, and with them their inode and flag.
    if (nodes_.count(normal) == 0) nodes_[normal] = NewNode(true);
  }

  // Normal reads this field for a relative path, so while the constructor is still filling it the
  // path given must be absolute.
  std::string cwd_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  /// The names as the disk holds them (see PowerCut).
  std::map<std::string, std::shared_ptr<Node>> durable_;
  std::vector<OpenFile> handles_;
  uint64_t last_inode_ = 0;
  // The largest value of the type, which means no limit; the capacity starts the same way.
  size_t read_limit_ = static_cast<size_t>(-1);
  uint64_t capacity_ = static_cast<uint64_t>(-1);
  uint64_t written_ = 0;
};

}  // namespace vestra::fuzzing
