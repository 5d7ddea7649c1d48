#include "nightly/store/night_files.h"

#include <algorithm>
#include <vector>

#include "nightly/store/byte_sum.h"

namespace vestra {

std::string_view HostErrorWords(HostError error) {
  switch (error) {
    case HostError::kNone:
      return "no error";
    case HostError::kMissing:
      return "no such file";
    case HostError::kMissingFolder:
      return "a folder on the way is missing or is a file";
    case HostError::kDenied:
      return "access denied";
    case HostError::kFull:
      return "disk full";
    case HostError::kTooMany:
      return "too many open files";
    case HostError::kBadName:
      return "bad file name";
    case HostError::kLocked:
      return "locked by another program";
    case HostError::kOther:
      return "device I/O error";
  }
  return "device I/O error";
}

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void NightFiles::Stop(HostError error, std::string_view what, const std::string& path) {
  std::string message = "cannot ";
  message += what;
  message += " ";
  message += path;
  message += ": ";
  message += HostErrorWords(error);
  throw NightStopped{ErrorCodeOf(error), message};
}

std::optional<HostStat> NightFiles::StatOf(const std::string& path) {
  HostStat stat;
  HostError error = files_.Stat(path, &stat);
  if (error == HostError::kMissing) return std::nullopt;
  if (error != HostError::kNone) Stop(error, "look at", path);
  return stat;
}

std::string NightFiles::Read(const std::string& path) {
  int handle = -1;
  if (HostError error = files_.Open(path, HostOpenMode::kRead, &handle); error != HostError::kNone)
    Stop(error, "open", path);
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    size_t got = 0;
    if (HostError error = files_.Read(handle, buffer, sizeof buffer, &got);
        error != HostError::kNone) {
      CloseAfterFailure(handle);
      Stop(error, "read", path);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  if (HostError error = files_.Close(handle); error != HostError::kNone) Stop(error, "close", path);
  return bytes;
}

std::vector<std::string> NightFiles::List(const std::string& folder) {
  std::vector<std::string> names;
  if (HostError error = files_.ListDirectory(folder, &names); error != HostError::kNone)
    Stop(error, "list", folder);
  std::sort(names.begin(), names.end());
  return names;
}

void NightFiles::WriteDurable(const std::string& path, std::string_view bytes) {
  WriteAndSync(path, HostOpenMode::kWriteTruncate, "create", bytes);
}

void NightFiles::WriteAndSync(const std::string& path, HostOpenMode mode, std::string_view opening,
                              std::string_view bytes) {
  int handle = -1;
  if (HostError error = files_.Open(path, mode, &handle); error != HostError::kNone)
    Stop(error, opening, path);
  HostError error = files_.Write(handle, bytes.data(), bytes.size());
  if (error == HostError::kNone) error = files_.SyncFile(handle);
  if (error != HostError::kNone) {
    CloseAfterFailure(handle);
    Stop(error, "write", path);
  }
  if (error = files_.Close(handle); error != HostError::kNone) Stop(error, "close", path);
}

void NightFiles::ReplaceDurable(const std::string& path, std::string_view bytes) {
  std::string beside = path + kBesideSuffix;
  WriteDurable(beside, bytes);
  Rename(beside, path);
  SyncFolder(FolderOf(path));
}

void NightFiles::Append(const std::string& path, std::string_view bytes) {
  int handle = -1;
  if (HostError error = files_.Open(path, HostOpenMode::kAppend, &handle);
      error != HostError::kNone)
    Stop(error, "open", path);
  if (HostError error = files_.Write(handle, bytes.data(), bytes.size());
      error != HostError::kNone) {
    CloseAfterFailure(handle);
    Stop(error, "write", path);
  }
  if (HostError error = files_.Close(handle); error != HostError::kNone) Stop(error, "close", path);
}

void NightFiles::AppendDurable(const std::string& path, std::string_view bytes) {
  const bool made = !Exists(path);
  WriteAndSync(path, HostOpenMode::kAppend, "open", bytes);
  if (made) SyncFolder(FolderOf(path));
}

void NightFiles::MakeFolder(const std::string& path) { MakeFolders({path}); }

void NightFiles::MakeFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> parents;
  for (const std::string& path : paths) {
    if (std::optional<HostStat> stat = StatOf(path)) {
      if (!stat->is_directory) Stop(HostError::kDenied, "make the folder", path);
      continue;
    }
    if (HostError error = files_.MakeDirectory(path); error != HostError::kNone)
      Stop(error, "make the folder", path);
    std::string parent = FolderOf(path);
    if (std::find(parents.begin(), parents.end(), parent) == parents.end()) {
      parents.push_back(std::move(parent));
    }
  }
  // A new folder's name must be on the disk before anything is moved into it, or a power
  // cut could take the folder and what was moved there with it.
  for (const std::string& parent : parents) SyncFolder(parent);
}

void NightFiles::Rename(const std::string& from, const std::string& to) {
  if (HostError error = files_.Rename(from, to); error != HostError::kNone)
    Stop(error, "rename " + from + " to", to);
}

void NightFiles::Remove(const std::string& path) {
  if (HostError error = files_.Remove(path); error != HostError::kNone) Stop(error, "remove", path);
}

void NightFiles::RemoveFolder(const std::string& path) {
  if (HostError error = files_.RemoveFolder(path); error != HostError::kNone)
    Stop(error, "remove the folder", path);
}

void NightFiles::SyncFolder(const std::string& path) {
  if (HostError error = files_.SyncFolder(path); error != HostError::kNone)
    Stop(error, "write out the folder", path);
}

void NightFiles::CopyOwnership(const std::string& from, const std::string& to) {
  if (HostError error = files_.CopyOwnership(from, to); error != HostError::kNone)
    Stop(error, "give the owner, group and mode of " + from + " to", to);
}

void NightFiles::CopyDurable(int from_handle, const std::string& from, uint64_t offset,
                             uint64_t size, const std::string& path) {
  int handle = -1;
  if (HostError error = files_.Open(path, HostOpenMode::kWriteTruncate, &handle);
      error != HostError::kNone)
    Stop(error, "create", path);
  HostError error = files_.CopyRange(from_handle, offset, size, handle);
  if (error == HostError::kNone) error = files_.SyncFile(handle);
  if (error != HostError::kNone) {
    CloseAfterFailure(handle);
    Stop(error, "copy from " + from + " to", path);
  }
  if (error = files_.Close(handle); error != HostError::kNone) Stop(error, "close", path);
}

void NightFiles::CutDurable(const std::string& path, uint64_t size) {
  int handle = -1;
  if (HostError error = files_.Open(path, HostOpenMode::kAppend, &handle);
      error != HostError::kNone)
    Stop(error, "open", path);
  HostError error = files_.Truncate(handle, size);
  if (error == HostError::kNone) error = files_.SyncFile(handle);
  if (error != HostError::kNone) {
    CloseAfterFailure(handle);
    Stop(error, "cut", path);
  }
  if (error = files_.Close(handle); error != HostError::kNone) Stop(error, "close", path);
}

HeldOpen NightFiles::HeldOpenElsewhere(const std::string& path) {
  HeldOpen held = HeldOpen::kCannotTell;
  if (HostError error = files_.HeldOpenElsewhere(path, &held); error != HostError::kNone)
    Stop(error, "look for another program that has open", path);
  return held;
}

std::string NightFiles::RealPath(const std::string& path) {
  std::string real;
  if (HostError error = files_.RealPath(path, &real); error != HostError::kNone)
    Stop(error, "follow the link", path);
  return real;
}

PieceReader::PieceReader(NightFiles& files, const std::string& path) : path_(path) {
  if (HostError error = HostFile::Open(files.host(), path, HostOpenMode::kRead, &file_);
      error != HostError::kNone)
    NightFiles::Stop(error, "open", path);
}

size_t PieceReader::ReadAt(uint64_t offset, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    if (HostError error = file_.ReadAt(offset + done, buffer + done, size - done, &got);
        error != HostError::kNone)
      NightFiles::Stop(error, "read", path_);
    if (got == 0) break;
    done += got;
  }
  return done;
}

uint64_t PieceReader::SumOf(uint64_t sum, uint64_t begin, uint64_t end) {
  std::vector<char> piece(kPiece);
  for (uint64_t at = begin; at < end;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
    size_t got = ReadAt(at, piece.data(), want);
    if (got == 0) NightFiles::Stop(HostError::kOther, "read to its end", path_);
    sum = vestra::SumOf(sum, std::string_view(piece.data(), got));
    at += got;
  }
  return sum;
}

}  // namespace vestra
