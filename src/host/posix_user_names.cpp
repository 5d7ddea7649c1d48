#include "host/posix_user_names.h"

#include <charconv>
#include <cstdio>
#include <vector>

#if !defined(VESTRA_STATIC_PROGRAMS)
#include <pwd.h>
#endif

namespace vestra {

namespace {

/// The text of line up to its next colon, taken off line; false when it has none.
bool TakeField(std::string_view& line, std::string_view* field) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  *field = line.substr(0, colon);
  line.remove_prefix(colon + 1);
  return true;
}

#if defined(VESTRA_STATIC_PROGRAMS)
std::string NameInPasswdFile(uid_t uid) {
  std::FILE* file = std::fopen("/etc/passwd", "rb");
  if (file == nullptr) return "";
  std::string text;
  std::vector<char> buffer(65536);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
    text.append(buffer.data(), got);
  std::fclose(file);
  return UserNameIn(text, uid);
}
#else
std::string NameFromLibrary(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_name;
  }
  return "";
}
#endif

}  // namespace

std::string UserNameIn(std::string_view passwd, uid_t uid) {
  while (!passwd.empty()) {
    const size_t end = passwd.find('\n');
    std::string_view line = passwd.substr(0, end);
    passwd.remove_prefix(end == std::string_view::npos ? passwd.size() : end + 1);
    std::string_view name, password, number;
    if (!TakeField(line, &name) || !TakeField(line, &password) || !TakeField(line, &number)) {
      continue;
    }
    // A line of NIS's compat form (+name, -name) names no user of this file.
    if (name.empty() || name[0] == '+' || name[0] == '-') continue;
    uid_t found = 0;
    const auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), found);
    if (error == std::errc() && at == number.data() + number.size() && !number.empty() &&
        found == uid) {
      return std::string(name);
    }
  }
  return "";
}

std::string NameOfUser(uid_t uid) {
#if defined(VESTRA_STATIC_PROGRAMS)
  std::string name = NameInPasswdFile(uid);
#else
  std::string name = NameFromLibrary(uid);
#endif
  return name.empty() ? std::to_string(uid) : name;
}

}  // namespace vestra
