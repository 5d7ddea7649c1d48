#include "host/rights.h"

namespace vestra {

// Windows keeps who may write a name in its access list, which a night meets as access
// denied when it writes; a file made in a folder takes the folder's list, so there is no
// owner to keep. The read-only attribute and folders are known from the file's stat.
HostRights RightsOf(const std::string& path) {
  (void)path;
  return HostRights{true, true, true, true, true};
}

}  // namespace vestra
