#include "nightly/hosts/staged_own_files.h"

#include <algorithm>

namespace vestra {

namespace {

/// The handles of shown files are numbered from here, above any the host gives.
constexpr int kFirstShownHandle = 1 << 30;

}  // namespace

StagedOwnFiles::StagedOwnFiles(HostFiles& inner, std::vector<Staged> files)
    : ForwardingHostFiles(inner) {
  for (Staged& names : files) shown_.push_back(Shown{std::move(names)});
}

HostError StagedOwnFiles::Begin() {
  for (Shown& shown : shown_) {
    HostStat stat;
    HostError error = inner().Stat(shown.names.file, &stat);
    if (error != HostError::kNone && error != HostError::kMissing) return error;
    shown.existed = shown.exists = error == HostError::kNone;
    shown.before = shown.keep = shown.existed ? stat.size : 0;
    shown.staged_size = 0;
    int handle = -1;
    if (error = inner().Open(shown.names.staged, HostOpenMode::kWriteTruncate, &handle);
        error != HostError::kNone) {
      return error;
    }
    if (error = inner().Close(handle); error != HostError::kNone) return error;
  }
  return HostError::kNone;
}

std::vector<Addition> StagedOwnFiles::Additions() const {
  std::vector<Addition> additions;
  for (const Shown& shown : shown_) {
    if (!shown.exists) continue;
    if (shown.existed && shown.keep == shown.before && shown.staged_size == 0) continue;
    additions.push_back(Addition{shown.names.file, shown.names.staged, shown.keep});
  }
  return additions;
}

StagedOwnFiles::Shown* StagedOwnFiles::ShownAt(const std::string& path) {
  for (Shown& shown : shown_) {
    if (shown.names.file == path) return &shown;
  }
  return nullptr;
}

StagedOwnFiles::ShownHandle* StagedOwnFiles::HandleOf(int handle) {
  if (handle < kFirstShownHandle) return nullptr;
  auto at = static_cast<size_t>(handle - kFirstShownHandle);
  return at < handles_.size() && handles_[at].open ? &handles_[at] : nullptr;
}

HostError StagedOwnFiles::Stat(const std::string& path, HostStat* out) {
  Shown* shown = ShownAt(path);
  if (shown == nullptr) return inner().Stat(path, out);
  if (!shown->exists) return HostError::kMissing;
  // A file the run made has, until the commit, the identity of its staged bytes.
  HostError error = inner().Stat(shown->existed ? path : shown->names.staged, out);
  if (error == HostError::kNone) out->size = shown->keep + shown->staged_size;
  return error;
}

HostError StagedOwnFiles::StatLink(const std::string& path, HostStat* out) {
  Shown* shown = ShownAt(path);
  if (shown == nullptr || !shown->existed)
    return shown == nullptr ? inner().StatLink(path, out) : Stat(path, out);
  HostError error = inner().StatLink(path, out);
  if (error == HostError::kNone && !out->is_link) out->size = shown->keep + shown->staged_size;
  return error;
}

// The run only ever appends to these files, or reads them: emptying one, or putting it
// out of its place, would be a change the commit cannot make.
HostError StagedOwnFiles::Open(const std::string& path, HostOpenMode mode, int* handle) {
  Shown* shown = ShownAt(path);
  if (shown == nullptr) return inner().Open(path, mode, handle);
  *handle = -1;
  if (mode == HostOpenMode::kWriteTruncate) return HostError::kDenied;
  if (mode == HostOpenMode::kRead && !shown->exists) return HostError::kMissing;
  ShownHandle open{static_cast<size_t>(shown - shown_.data()), -1, -1, 0, true};
  if (HostError error = inner().Open(shown->names.staged, HostOpenMode::kAppend, &open.staged);
      error != HostError::kNone) {
    return error;
  }
  shown->exists = true;
  handles_.push_back(open);
  *handle = kFirstShownHandle + static_cast<int>(handles_.size() - 1);
  return HostError::kNone;
}

// The run's own files are shown by Open, which makes them as they must be made.
HostError StagedOwnFiles::OpenWithPermissions(const std::string& path, HostOpenMode mode,
                                              uint32_t permissions, int* handle) {
  if (ShownAt(path) != nullptr) return Open(path, mode, handle);
  return inner().OpenWithPermissions(path, mode, permissions, handle);
}

HostError StagedOwnFiles::ReadOriginal(ShownHandle& open, uint64_t offset, char* buffer,
                                       size_t size, size_t* got) {
  if (open.original == -1) {
    if (HostError error =
            inner().Open(shown_[open.file].names.file, HostOpenMode::kRead, &open.original);
        error != HostError::kNone) {
      return error;
    }
  }
  return inner().ReadAt(open.original, offset, buffer, size, got);
}

HostError StagedOwnFiles::ReadAt(int handle, uint64_t offset, char* buffer, size_t size,
                                 size_t* got) {
  ShownHandle* open = HandleOf(handle);
  if (open == nullptr) return inner().ReadAt(handle, offset, buffer, size, got);
  const Shown& shown = shown_[open->file];
  *got = 0;
  // The bytes are had in full, as one read of the file itself would give them.
  while (*got < size) {
    uint64_t at = offset + *got;
    size_t wanted = size - *got;
    size_t piece = 0;
    HostError error = HostError::kNone;
    if (at < shown.keep) {
      wanted = static_cast<size_t>(std::min<uint64_t>(wanted, shown.keep - at));
      error = ReadOriginal(*open, at, buffer + *got, wanted, &piece);
    } else if (at < shown.keep + shown.staged_size) {
      error = inner().ReadAt(open->staged, at - shown.keep, buffer + *got, wanted, &piece);
    }
    if (error != HostError::kNone) return error;
    if (piece == 0) break;
    *got += piece;
  }
  return HostError::kNone;
}

HostError StagedOwnFiles::Read(int handle, char* buffer, size_t size, size_t* got) {
  ShownHandle* open = HandleOf(handle);
  if (open == nullptr) return inner().Read(handle, buffer, size, got);
  HostError error = ReadAt(handle, open->position, buffer, size, got);
  if (error == HostError::kNone) open->position += *got;
  return error;
}

HostError StagedOwnFiles::Write(int handle, const char* data, size_t size) {
  ShownHandle* open = HandleOf(handle);
  if (open == nullptr) return inner().Write(handle, data, size);
  HostError error = inner().Write(open->staged, data, size);
  if (error == HostError::kNone) shown_[open->file].staged_size += size;
  return error;
}

HostError StagedOwnFiles::Reserve(int handle, uint64_t size) {
  ShownHandle* open = HandleOf(handle);
  if (open == nullptr) return inner().Reserve(handle, size);
  const Shown& shown = shown_[open->file];
  return inner().Reserve(open->staged, size > shown.keep ? size - shown.keep : 0);
}

// The run copies only from its listings.
HostError StagedOwnFiles::CopyRange(int from_handle, uint64_t offset, uint64_t size,
                                    int to_handle) {
  if (HandleOf(from_handle) != nullptr) return HostError::kOther;
  ShownHandle* open = HandleOf(to_handle);
  if (open == nullptr) return inner().CopyRange(from_handle, offset, size, to_handle);
  HostError error = inner().CopyRange(from_handle, offset, size, open->staged);
  if (error == HostError::kNone) shown_[open->file].staged_size += size;
  return error;
}

// Cut back into the file's own bytes, the file keeps fewer of them and nothing staged.
HostError StagedOwnFiles::Truncate(int handle, uint64_t size) {
  ShownHandle* open = HandleOf(handle);
  if (open == nullptr) return inner().Truncate(handle, size);
  Shown& shown = shown_[open->file];
  uint64_t staged_size = size >= shown.keep ? size - shown.keep : 0;
  HostError error = inner().Truncate(open->staged, staged_size);
  if (error != HostError::kNone) return error;
  shown.keep = std::min(shown.keep, size);
  shown.staged_size = staged_size;
  return HostError::kNone;
}

HostError StagedOwnFiles::SyncFile(int handle) {
  ShownHandle* open = HandleOf(handle);
  return inner().SyncFile(open == nullptr ? handle : open->staged);
}

HostError StagedOwnFiles::Close(int handle) {
  ShownHandle* open = HandleOf(handle);
  if (open == nullptr) return inner().Close(handle);
  open->open = false;
  HostError error = inner().Close(open->staged);
  if (open->original != -1) {
    HostError closed = inner().Close(open->original);
    if (error == HostError::kNone) error = closed;
  }
  return error;
}

// A file the run made is not in its folder until the commit makes it by this name.
HostError StagedOwnFiles::StoredName(const std::string& path, const std::string& asked,
                                     std::string* name) {
  Shown* shown = ShownAt(path);
  if (shown == nullptr || shown->existed) return inner().StoredName(path, asked, name);
  if (!shown->exists) return HostError::kMissing;
  size_t cut = path.find_last_of("/\\");
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  return HostError::kNone;
}

HostError StagedOwnFiles::Remove(const std::string& path) {
  if (ShownAt(path) != nullptr) return HostError::kDenied;
  return inner().Remove(path);
}

HostError StagedOwnFiles::Rename(const std::string& from, const std::string& to) {
  if (ShownAt(from) != nullptr || ShownAt(to) != nullptr) return HostError::kDenied;
  return inner().Rename(from, to);
}

HostError StagedOwnFiles::CopyOwnership(const std::string& from, const std::string& to) {
  if (ShownAt(to) != nullptr) return HostError::kDenied;
  return inner().CopyOwnership(from, to);
}

}  // namespace vestra
