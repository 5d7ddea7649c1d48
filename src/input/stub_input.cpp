// Placeholder until the input stage lands; the input work replaces this file.
#include "input/dir_list.h"
#include "input/summaries.h"

namespace vestra {
void ReadDirList(RunState& state) { (void)state; }
void ProcessTransactions(RunState& state) { (void)state; }
}  // namespace vestra
