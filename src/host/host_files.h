#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vestra {

/// Why a host call failed, in the program's own terms. Each platform maps its own errors
/// to these; nothing above the seam sees a platform's error numbers.
enum class HostError {
  kNone = 0,
  /// No file or folder of that name.
  kMissing,
  /// A folder on the way is missing, is a file, or cannot be followed.
  kMissingFolder,
  /// Access denied: the name is read-only, refused, a folder, or already there.
  kDenied,
  /// The disk or the user's quota is full.
  kFull,
  /// The host cannot open another file.
  kTooMany,
  /// The host takes no such name (too long, or a byte it refuses).
  kBadName,
  /// Another program or run holds the file or folder.
  kLocked,
  /// Anything else the host reports: a device error.
  kOther,
};

/// The board's code for a host error: 53, 76, 75, 61, 67, 64, 70 or 57.
int ErrorCodeOf(HostError error);

/// Which file a name leads to: two names of one file give equal identities. What it
/// holds is the platform's business; it is only ever compared.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// What a host path names.
struct HostStat {
  bool is_directory = false;
  /// The name itself is a symbolic link (StatLink only; Stat follows links).
  bool is_link = false;
  /// Neither a file nor a folder: a named pipe, a device. Such a name is never opened for
  /// reading, since a read of it can wait or go on for ever.
  bool is_special = false;
  /// Read-only as the platform decides it: no write bit at all on POSIX, the read-only
  /// attribute on Windows. A read-only folder refuses new names.
  bool read_only = false;
  FileIdentity identity;
  uint64_t size = 0;
  /// Who may read, write and search it: the POSIX bits of owner, group and others
  /// (0640). A host that keeps no such bits gives read and write for all.
  uint32_t permissions = 0666;
};

/// Whether a file is open anywhere but in the caller's own hands.
enum class HeldOpen {
  kNo,
  kYes,
  /// The host cannot tell (no such means on this file system, or not the file's owner).
  kCannotTell,
};

enum class HostOpenMode {
  /// Only a regular file: anything else is refused as a folder is (kDenied), at once.
  kRead,
  /// Created when missing, emptied when present. A link at the name is never followed:
  /// it is removed and a new file made in its place, so its target stays untouched.
  kWriteTruncate,
  /// Created when missing; read and write, every write at the end.
  kAppend,
};

/// The host's file services, one call each. Every operation returns kNone or why it
/// failed; mapping that to the board's codes is the caller's business. Paths are host
/// paths (already resolved from the board's spelling).
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  virtual HostError Stat(const std::string& path, HostStat* out) = 0;
  /// Stat of the name itself: a link at the name is described, not followed.
  virtual HostError StatLink(const std::string& path, HostStat* out) = 0;
  /// The names in a directory, "." and ".." left out, in no particular order.
  virtual HostError ListDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  virtual HostError Open(const std::string& path, HostOpenMode mode, int* handle) = 0;
  /// As Open, but a file that it makes is made with the permission bits permissions (as
  /// HostStat has them; the process's umask still takes its bits away) in place of read
  /// and write for all, from its first moment: a file made in the image of another is
  /// never readable by more users than that one. A file that is there keeps its own. A
  /// host that keeps no such bits opens as Open does.
  virtual HostError OpenWithPermissions(const std::string& path, HostOpenMode mode,
                                        uint32_t permissions, int* handle) {
    (void)permissions;
    return Open(path, mode, handle);
  }
  /// Up to size bytes at the current position; *got = 0 at the end.
  virtual HostError Read(int handle, char* buffer, size_t size, size_t* got) = 0;
  /// Up to size bytes at offset, leaving the current position alone.
  virtual HostError ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t* got) = 0;
  /// All size bytes, or an error.
  virtual HostError Write(int handle, const char* data, size_t size) = 0;
  /// Sets room aside on the disk for the file open on handle (for writing) to hold size
  /// bytes, so that writing them costs the host less; what the file holds and its size
  /// are unchanged. A host that cannot does nothing. A failure ends nothing: the writes
  /// that need the room meet it then.
  virtual HostError Reserve(int handle, uint64_t size) {
    (void)handle;
    (void)size;
    return HostError::kNone;
  }
  /// Writes the size bytes at offset of the file open on from_handle to to_handle, as
  /// Write would, leaving from_handle's position alone. The host may copy them without
  /// their passing through the program. A file that ends before them is a device error.
  virtual HostError CopyRange(int from_handle, uint64_t offset, uint64_t size, int to_handle) = 0;
  virtual HostError Truncate(int handle, uint64_t size) = 0;
  /// What was written to the file reaches the disk.
  virtual HostError SyncFile(int handle) = 0;
  virtual HostError Close(int handle) = 0;
  virtual HostError Remove(const std::string& path) = 0;
  /// Gives the file at from the name to in one step, replacing a file that had it.
  virtual HostError Rename(const std::string& from, const std::string& to) = 0;
  virtual HostError MakeDirectory(const std::string& path) = 0;
  /// Removes an empty folder.
  virtual HostError RemoveFolder(const std::string& path) = 0;
  /// Gives the file at to the owner, group and permissions of the file at from, so that
  /// a file put in another's place is what the board's users had.
  virtual HostError CopyOwnership(const std::string& from, const std::string& to) = 0;
  /// The names made, removed or renamed in a folder reach the disk.
  virtual HostError SyncFolder(const std::string& path) = 0;
  /// Takes the one-run-at-a-time lock of a folder without waiting: kLocked while another
  /// process holds it. The lock lasts until the handle is closed or the process ends.
  virtual HostError LockFolder(const std::string& path, int* handle) = 0;
  /// As LockFolder, but while another process holds the lock, waits for it to be let go,
  /// at most for most: kLocked when the time ran out first. The host wakes the caller when
  /// the lock is let go; nothing is tried again meanwhile. The program's own signals
  /// neither end the wait early nor go astray while it lasts. A host where no other
  /// process can hold a lock takes it as LockFolder does.
  virtual HostError LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                                      int* handle) {
    (void)most;
    return LockFolder(path, handle);
  }

  /// When this program runs as the superuser and path belongs to another user, that
  /// user's name (its number when it has none); empty otherwise. Files the superuser
  /// makes are its own, which the owner of the folder then cannot change. A host where
  /// no user writes every file (Windows) always gives empty.
  virtual HostError OtherOwner(const std::string& path, std::string* owner) {
    (void)path;
    owner->clear();
    return HostError::kNone;
  }
  /// Whether any process (this one included) holds the file at path open. A host where
  /// no other program can reach the files says kNo.
  virtual HostError HeldOpenElsewhere(const std::string& path, HeldOpen* held) {
    (void)path;
    *held = HeldOpen::kNo;
    return HostError::kNone;
  }
  /// Whether the user this process runs as may write the file at path (its bytes) or the
  /// folder (its names), links followed, as far as the host can tell without writing:
  /// kNone when it may, or when the host cannot tell; the host's refusal otherwise. A host
  /// that keeps no rights says kNone.
  virtual HostError MayWrite(const std::string& path) {
    (void)path;
    return HostError::kNone;
  }
  /// The path of the file that path names, every symbolic link on the way followed. A
  /// host without links gives path itself.
  virtual HostError RealPath(const std::string& path, std::string* real) {
    *real = path;
    return HostError::kNone;
  }

  /// The host finds a name whatever the case of its ASCII letters, so a name is looked
  /// for by its spelling alone and never by listing its folder.
  virtual bool NamesIgnoreCase() const { return false; }
  /// The last name of path as the folder keeps it, on a host that ignores case; name is
  /// that of path itself where the host keeps names as they are asked for.
  virtual HostError StoredName(const std::string& path, const std::string& asked,
                               std::string* name) {
    (void)path;
    *name = asked;
    return HostError::kNone;
  }
  /// The folder a board drive letter (upper case) stands for when no folder is set for
  /// it: the root of the one tree on POSIX, the machine's own drive on Windows.
  virtual std::string DriveRoot(char drive) const {
    (void)drive;
    return "/";
  }
};

}  // namespace vestra
