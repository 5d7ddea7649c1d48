#include "run/listing_count.h"

namespace vestra {

int ListingCount(const RunState& state) {
  int slot = 1;
  for (;;) {
    ++slot;
    if (slot > kDirListSlots) break;
    const Text& path = state.dir_list[static_cast<size_t>(slot)];
    if (path.empty() || CompareText(path.substr(0, 1), "0") <= 0) break;
  }
  return slot - 1;
}

}  // namespace vestra
