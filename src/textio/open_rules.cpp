#include "textio/open_rules.h"

#include "host/error_code.h"

namespace vestra {

int OpenRules::Resolve(std::string_view path, ResolvedPath* resolved) {
  if (path.empty()) return code::kBadFileNumber;
  *resolved = paths_.Resolve(path);
  return resolved->error;
}

HostError OpenRules::StatName(const ResolvedPath& resolved, FileMode mode, HostStat* stat) {
  if (mode == FileMode::kWriting) return files_.StatLink(resolved.host_path, stat);
  const HostError err = files_.Stat(resolved.host_path, stat);
  // A link to a file not there yet (a run log kept in another folder, before its first
  // run): appending follows it and makes the file it names, as a new name.
  if (err == HostError::kMissing && mode == FileMode::kAppending &&
      files_.StatLink(resolved.host_path, stat) == HostError::kNone && stat->is_link) {
    return HostError::kNone;
  }
  return err;
}

int OpenRules::NameCode(const ResolvedPath& resolved, FileMode mode, const HostStat& stat,
                        bool in_use) {
  if (mode == FileMode::kReading) {
    if (!resolved.exists) return code::kFileNotFound;
    if (stat.is_directory) return code::kAccessDenied;
    return 0;
  }
  if (NewName(resolved, stat)) return 0;
  // A file the run reads is never written, whatever name or link leads to it.
  if (in_use) return code::kFileAlreadyOpen;
  if (stat.is_directory || stat.read_only) return code::kAccessDenied;
  return 0;
}

int OpenRules::NewNameFolder(const std::string& folder_path) {
  HostStat folder;
  if (HostError err = files_.Stat(folder_path, &folder); err != HostError::kNone) {
    return NewNameErrorCode(err);
  }
  return folder.read_only ? code::kAccessDenied : 0;
}

int OpenRules::NewNameErrorCode(HostError err) {
  return err == HostError::kMissing ? code::kPathNotFound : ErrorCodeOf(err);
}

int OpenRules::OpenCode(std::string_view path, FileMode mode) {
  ResolvedPath resolved;
  if (int error_code = Resolve(path, &resolved); error_code != 0) return error_code;
  HostStat stat;
  if (resolved.exists) {
    if (HostError err = StatName(resolved, mode, &stat); err != HostError::kNone) {
      return ErrorCodeOf(err);
    }
  }
  if (int error_code = NameCode(resolved, mode, stat, false); error_code != 0) return error_code;
  if (mode != FileMode::kReading && NewName(resolved, stat) && !FollowsLink(mode, stat)) {
    return NewNameFolder(resolved.parent);
  }
  return 0;
}

int OpenRules::MakeDirectoryCode(std::string_view path) {
  ResolvedPath resolved;
  if (int error_code = Resolve(path, &resolved); error_code != 0) return error_code;
  return MakeDirectoryCode(resolved);
}

int OpenRules::MakeDirectoryCode(const ResolvedPath& resolved) {
  if (resolved.exists) return code::kAccessDenied;
  return NewNameFolder(resolved.parent);
}

}  // namespace vestra
