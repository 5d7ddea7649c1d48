#include "host/board_paths.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/ascii.h"
#include "host/error_code.h"
#include "host/folder_cache.h"
#include "host/host_files.h"
#include "host/system.h"

namespace vestra {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsBadByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|';
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

/// The longest name a host folder takes, in bytes: a longer component is no file name,
/// whether a folder could be listed or not.
constexpr size_t kLongestName = 255;

/// A board path taken apart: its drive letter (upper case), whether it starts at a
/// root, and its components without trailing blanks, empty ones left out.
struct PathParts {
  char drive = 0;
  bool from_root = false;
  std::vector<std::string> components;
};

PathParts SplitBoardPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    parts.drive = UpperAscii(path[0]);
    path.remove_prefix(2);
  }
  parts.from_root = !path.empty() && IsSeparator(path[0]);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view component = path.substr(start, end - start);
    while (!component.empty() && component.back() == ' ') component.remove_suffix(1);
    if (!component.empty()) parts.components.emplace_back(component);
    start = end + 1;
  }
  return parts;
}

/// A host error met on the way to the last component. A folder that vanished counts as
/// a missing directory, not as a missing file.
int WalkErrorCode(HostError err) {
  if (err == HostError::kMissing || err == HostError::kMissingFolder) return code::kPathNotFound;
  return ErrorCodeOf(err);
}

ResolvedPath Failed(int error_code) {
  ResolvedPath resolved;
  resolved.error = error_code;
  return resolved;
}

ResolvedPath Resolved(std::string host_path, bool exists, std::string parent) {
  ResolvedPath resolved;
  resolved.host_path = std::move(host_path);
  resolved.exists = exists;
  resolved.parent = std::move(parent);
  return resolved;
}

}  // namespace

DriveLookup EnvironmentDrives() {
  return [](char drive) -> std::optional<std::string> {
    std::string name = "VESTRA_DRIVE_";
    name += UpperAscii(drive);
    std::optional<std::string> value = EnvironmentSetting(name);
    // An empty setting names no folder; the drive then is the root, as when unset.
    if (value && value->empty()) return std::nullopt;
    return value;
  };
}

BoardPaths::BoardPaths(HostFiles& files, DriveLookup drives, std::vector<std::string> own_names)
    : files_(files),
      drives_(std::move(drives)),
      own_names_(std::move(own_names)),
      folders_(std::make_unique<FolderCache>(files)) {}

const std::string& BoardPaths::OwnSpelling(const std::string& name) const {
  for (const std::string& own : own_names_) {
    if (SameIgnoringCase(name, own)) return own;
  }
  return name;
}

BoardPaths::~BoardPaths() = default;

namespace {

/// The folder and the name of a resolved host path.
std::pair<std::string, std::string> FolderAndName(const ResolvedPath& resolved) {
  size_t cut = resolved.host_path.find_last_of('/');
  std::string name =
      cut == std::string::npos ? resolved.host_path : resolved.host_path.substr(cut + 1);
  return {resolved.parent, name};
}

}  // namespace

void BoardPaths::NoteMade(const ResolvedPath& resolved) {
  auto [folder, name] = FolderAndName(resolved);
  resolved_.clear();
  folders_->Made(folder, name);
}

void BoardPaths::NoteRemoved(const ResolvedPath& resolved) {
  auto [folder, name] = FolderAndName(resolved);
  resolved_.clear();
  folders_->Removed(folder, name);
}

ResolvedPath BoardPaths::Resolve(std::string_view board_path) {
  if (auto known = resolved_.find(board_path); known != resolved_.end()) return known->second;
  ResolvedPath resolved = Look(board_path);
  // A path that could not be resolved is looked up again: what failed may be passing.
  if (resolved.error == 0) resolved_.emplace(board_path, resolved);
  return resolved;
}

ResolvedPath BoardPaths::Look(std::string_view board_path) {
  if (board_path.empty()) return Failed(code::kBadFileNumber);
  for (char c : board_path) {
    if (IsBadByte(c)) return Failed(code::kBadFileName);
  }
  PathParts parts = SplitBoardPath(board_path);
  // Blanks alone name nothing, just as an empty path.
  if (parts.drive == 0 && !parts.from_root && parts.components.empty()) {
    return Failed(code::kBadFileNumber);
  }
  // A name longer than a folder takes is refused before any look, so that what a look
  // has learnt of a folder never answers for it.
  for (const std::string& component : parts.components) {
    if (component.size() > kLongestName) return Failed(code::kBadFileName);
  }

  std::string folder =
      parts.drive == 0 ? (parts.from_root ? "/" : ".") : files_.DriveRoot(parts.drive);
  if (auto known = drive_folders_.find(parts.drive); known != drive_folders_.end()) {
    folder = known->second;
  } else if (parts.drive != 0 && drives_) {
    if (std::optional<std::string> drive_folder = drives_(parts.drive)) {
      HostStat stat;
      HostError err = files_.Stat(*drive_folder, &stat);
      if (err != HostError::kNone) return Failed(WalkErrorCode(err));
      if (!stat.is_directory) return Failed(code::kPathNotFound);
      folder = std::move(*drive_folder);
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      drive_folders_.emplace(parts.drive, folder);
      folders_->Know(folder, stat);
    }
  }
  if (parts.components.empty()) return Resolved(folder, true, folder);

  for (size_t i = 0; i < parts.components.size(); ++i) {
    const std::string& component = parts.components[i];
    const bool last = i + 1 == parts.components.size();
    std::string next;
    if (IsDotName(component)) {
      // "." and ".." go where the host takes them; they only need a folder to stand in.
      next = JoinHostPath(folder, component);
      HostStat stat;
      if (HostError err = files_.Stat(next, &stat); err != HostError::kNone)
        return Failed(WalkErrorCode(err));
    } else {
      // An own file is looked for by its one spelling, whichever spelling names it here.
      const std::string& wanted = OwnSpelling(component);
      EntryLookup lookup = folders_->Find(folder, wanted);
      if (lookup.err != HostError::kNone) return Failed(WalkErrorCode(lookup.err));
      if (!lookup.found) {
        if (!last) return Failed(code::kPathNotFound);
        return Resolved(JoinHostPath(folder, wanted), false, folder);
      }
      next = JoinHostPath(folder, lookup.name);
    }
    if (last) return Resolved(next, true, folder);
    folder = std::move(next);
  }
  return Failed(code::kPathNotFound);  // not reached: the last component returns above
}

}  // namespace vestra
