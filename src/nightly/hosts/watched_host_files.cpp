#include "nightly/hosts/watched_host_files.h"

namespace vestra {

HostError WatchedHostFiles::Keep(HostError error, const std::string& path, bool missing_allowed) {
  bool missing = error == HostError::kMissing || error == HostError::kMissingFolder;
  if (error != HostError::kNone) {
    last_error_ = error;
    last_failed_path_ = path;
  }
  if (error != HostError::kNone && !(missing_allowed && missing) && failure_ == HostError::kNone) {
    failure_ = error;
    failed_path_ = path;
  }
  return error;
}

HostError WatchedHostFiles::Stat(const std::string& path, HostStat* out) {
  return Keep(inner().Stat(path, out), path, true);
}

HostError WatchedHostFiles::StatLink(const std::string& path, HostStat* out) {
  return Keep(inner().StatLink(path, out), path, true);
}

// A folder that may be passed through but not listed has its names looked up as they
// are spelt; the run loses nothing by it.
HostError WatchedHostFiles::ListDirectory(const std::string& path,
                                          std::vector<std::string>* names) {
  HostError error = inner().ListDirectory(path, names);
  if (error == HostError::kDenied) return error;
  return Keep(error, path, true);
}

HostError WatchedHostFiles::Open(const std::string& path, HostOpenMode mode, int* handle) {
  return Keep(inner().Open(path, mode, handle), path, mode == HostOpenMode::kRead);
}

HostError WatchedHostFiles::OpenWithPermissions(const std::string& path, HostOpenMode mode,
                                                uint32_t permissions, int* handle) {
  return Keep(inner().OpenWithPermissions(path, mode, permissions, handle), path,
              mode == HostOpenMode::kRead);
}

HostError WatchedHostFiles::Read(int handle, char* buffer, size_t size, size_t* got) {
  return Keep(inner().Read(handle, buffer, size, got), "a file being read");
}

HostError WatchedHostFiles::ReadAt(int handle, uint64_t offset, char* buffer, size_t size,
                                   size_t* got) {
  return Keep(inner().ReadAt(handle, offset, buffer, size, got), "a file being read");
}

HostError WatchedHostFiles::Write(int handle, const char* data, size_t size) {
  return Keep(inner().Write(handle, data, size), "a file being written");
}

// Room that could not be set aside loses nothing: it is not kept.
HostError WatchedHostFiles::Reserve(int handle, uint64_t size) {
  return inner().Reserve(handle, size);
}

HostError WatchedHostFiles::CopyRange(int from_handle, uint64_t offset, uint64_t size,
                                      int to_handle) {
  return Keep(inner().CopyRange(from_handle, offset, size, to_handle), "a file being written");
}

HostError WatchedHostFiles::Truncate(int handle, uint64_t size) {
  return Keep(inner().Truncate(handle, size), "a file being written");
}

HostError WatchedHostFiles::SyncFile(int handle) {
  return Keep(inner().SyncFile(handle), "a file being written");
}

HostError WatchedHostFiles::Close(int handle) {
  return Keep(inner().Close(handle), "a file being closed");
}

// The work file is deleted before it is made fresh, also when there is none.
HostError WatchedHostFiles::Remove(const std::string& path) {
  return Keep(inner().Remove(path), path, true);
}

HostError WatchedHostFiles::Rename(const std::string& from, const std::string& to) {
  return Keep(inner().Rename(from, to), to);
}

// Making a $vestra folder that is there already is denied in every run but the first.
HostError WatchedHostFiles::MakeDirectory(const std::string& path) {
  HostError error = inner().MakeDirectory(path);
  if (error == HostError::kDenied) {
    HostStat stat;
    if (inner().Stat(path, &stat) == HostError::kNone && stat.is_directory) return error;
  }
  return Keep(error, path);
}

HostError WatchedHostFiles::RemoveFolder(const std::string& path) {
  return Keep(inner().RemoveFolder(path), path);
}

HostError WatchedHostFiles::CopyOwnership(const std::string& from, const std::string& to) {
  return Keep(inner().CopyOwnership(from, to), to);
}

HostError WatchedHostFiles::SyncFolder(const std::string& path) {
  return Keep(inner().SyncFolder(path), path);
}

HostError WatchedHostFiles::LockFolder(const std::string& path, int* handle) {
  return Keep(inner().LockFolder(path, handle), path);
}

HostError WatchedHostFiles::LockFolderWaiting(const std::string& path,
                                              std::chrono::milliseconds most, int* handle) {
  return Keep(inner().LockFolderWaiting(path, most, handle), path);
}

}  // namespace vestra
