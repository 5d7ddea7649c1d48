#include "host/board_paths.h"

#include <utility>
#include <vector>

#include "host/ascii.h"
#include "host/error_code.h"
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

std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

/// A host error met on the way to the last component. A folder that vanished counts as
/// a missing directory, not as a missing file.
int WalkErrorCode(HostError err) {
  if (err == HostError::kMissing || err == HostError::kMissingFolder) return code::kPathNotFound;
  return ErrorCodeOf(err);
}

struct EntryLookup {
  HostError err = HostError::kNone;
  bool found = false;
  std::string name;
};

/// The exact name when the folder holds it, otherwise the first name in byte order
/// that differs from it only in ASCII case.
EntryLookup BestMatch(const std::vector<std::string>& names, const std::string& wanted) {
  EntryLookup lookup;
  for (const std::string& name : names) {
    if (name == wanted) return EntryLookup{HostError::kNone, true, name};
    // std::string orders its bytes as unsigned char, which is byte order.
    if (SameIgnoringCase(name, wanted) && (!lookup.found || name < lookup.name)) {
      lookup.found = true;
      lookup.name = name;
    }
  }
  return lookup;
}

/// For a folder that may be passed through but not listed, and on a host that finds a
/// name in any case by itself: only the spelling looked for is asked for.
EntryLookup StatLookup(HostFiles& files, const std::string& folder, const std::string& wanted) {
  HostStat stat;
  HostError err = files.Stat(JoinHostPath(folder, wanted), &stat);
  if (err == HostError::kNone) return EntryLookup{HostError::kNone, true, wanted};
  if (err != HostError::kMissing) return EntryLookup{err, false, {}};
  return EntryLookup{};
}

EntryLookup FindInFolder(HostFiles& files, const std::string& folder, const std::string& wanted) {
  if (files.NamesIgnoreCase()) return StatLookup(files, folder, wanted);
  std::vector<std::string> names;
  HostError err = files.ListDirectory(folder, &names);
  if (err == HostError::kDenied) return StatLookup(files, folder, wanted);
  if (err != HostError::kNone) return EntryLookup{err, false, {}};
  return BestMatch(names, wanted);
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
    : files_(files), drives_(std::move(drives)), own_names_(std::move(own_names)) {}

const std::string& BoardPaths::OwnSpelling(const std::string& name) const {
  for (const std::string& own : own_names_) {
    if (SameIgnoringCase(name, own)) return own;
  }
  return name;
}

ResolvedPath BoardPaths::Resolve(std::string_view board_path) {
  if (board_path.empty()) return Failed(code::kBadFileNumber);
  for (char c : board_path) {
    if (IsBadByte(c)) return Failed(code::kBadFileName);
  }
  PathParts parts = SplitBoardPath(board_path);
  // Blanks alone name nothing, just as an empty path.
  if (parts.drive == 0 && !parts.from_root && parts.components.empty()) {
    return Failed(code::kBadFileNumber);
  }

  std::string folder =
      parts.drive == 0 ? (parts.from_root ? "/" : ".") : files_.DriveRoot(parts.drive);
  if (parts.drive != 0 && drives_) {
    if (std::optional<std::string> drive_folder = drives_(parts.drive)) {
      HostStat stat;
      HostError err = files_.Stat(*drive_folder, &stat);
      if (err != HostError::kNone) return Failed(WalkErrorCode(err));
      if (!stat.is_directory) return Failed(code::kPathNotFound);
      folder = std::move(*drive_folder);
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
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
      EntryLookup lookup = FindInFolder(files_, folder, wanted);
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
