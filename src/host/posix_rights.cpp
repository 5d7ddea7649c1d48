#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/rights.h"

namespace vestra {

namespace {

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

HostRights RightsOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return HostRights{};
  HostRights rights;
  rights.known = true;
  rights.plain_file = S_ISREG(st.st_mode);
  // A name without any write bit is read-only for every user, root too, as the board's
  // read-only attribute is.
  rights.may_write = (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
  const uid_t user = geteuid();
  rights.owned_by_user = st.st_uid == user;
  rights.may_give_owner = user == 0 || (st.st_uid == user && InGroup(st.st_gid));
  return rights;
}

}  // namespace vestra
