#include "input/dir_list.h"

#include "run/listing_count.h"

namespace vestra {

void ReadDirList(RunState& state) {
  Channels& channels = state.channels;
  channels.CloseAll();
  int slot = 1;
  channels.OpenFile(state.config_path, kConfigChannel, FileMode::kReading);
  while (!channels.AtEnd(kConfigChannel)) {
    // The config is the one file a sysop writes by hand, often with a host editor that
    // ends lines with an LF alone; as a path byte, an LF could only fail the run.
    Text line = channels.ReadLine(kConfigChannel, LineEnds::kCrOrLf);
    // The list has no room beyond slot 100; a longer config file stops the run before
    // the transaction log is touched.
    if (slot > kDirListSlots) state.trap.EndWith(code::kSubscriptOutOfRange);
    state.dir_list[slot] = std::move(line);
    ++slot;
  }
  channels.CloseFile(kConfigChannel);
  // What the run reads it never writes: no link or second name at one of its own files
  // may lead a write into the config file, the transaction log or a listing the count
  // reaches. A line past the count is no listing here, and guards nothing.
  channels.GuardFromWriting(state.config_path);
  channels.GuardFromWriting(state.transaction_path);
  const int counted = ListingCount(state);
  for (int listing = 1; listing <= counted; ++listing) {
    channels.GuardFromWriting(state.dir_list[static_cast<size_t>(listing)]);
  }
}

}  // namespace vestra
