#include "nightly/hosts/scratch_host_files.h"

#include "host/ascii.h"

namespace vestra {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string ScratchHostFiles::InScratch(const std::string& path) const {
  if (!path.empty() && IsSeparator(path[0])) return scratch_ + "/root" + path;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    const char drive = UpperAscii(path[0]);
    std::string rest = path.substr(2);
    if (rest.empty() || !IsSeparator(rest[0])) rest = "/" + rest;
    return scratch_ + "/drive-" + drive + rest;
  }
  if (path.empty() || path == ".") return scratch_ + "/work";
  return scratch_ + "/work/" + path;
}

HostError ScratchHostFiles::RealPath(const std::string& path, std::string* real) {
  std::string scratch_real;
  if (HostError error = inner().RealPath(scratch_, &scratch_real); error != HostError::kNone) {
    return error;
  }
  if (HostError error = inner().RealPath(InScratch(path), real); error != HostError::kNone) {
    return error;
  }
  for (const std::string& root : {scratch_real, scratch_}) {
    if (real->compare(0, root.size(), root) != 0) continue;
    std::string rest = real->substr(root.size());
    if (rest.rfind("/root", 0) == 0) {
      *real = rest.substr(5);
    } else if (rest.rfind("/drive-", 0) == 0 && rest.size() >= 8) {
      *real = std::string(1, rest[7]) + ":" + rest.substr(8);
    } else if (rest.rfind("/work", 0) == 0) {
      *real = rest.size() > 6 ? rest.substr(6) : ".";
    }
    return HostError::kNone;
  }
  return HostError::kNone;
}

}  // namespace vestra
