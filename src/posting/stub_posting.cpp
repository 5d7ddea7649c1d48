// Placeholder until the posting stage lands; the posting work replaces this file.
#include "posting/posting_driver.h"

namespace vestra {
void PostListings(RunState& state) { (void)state; }
}  // namespace vestra
