#include "posting/posting_driver.h"

#include "posting/not_found.h"
#include "posting/passes.h"
#include "posting/stamped_line.h"
#include "run/listing_count.h"
#include "textio/trap.h"

namespace vestra {

namespace {

void WriteRunHeader(RunState& state) {
  Channels& channels = state.channels;
  channels.OpenFile(kRunLogName, kRunLogChannel, FileMode::kAppending);
  WriteStampedLine(state, kRunLogChannel, "Run date ", ", Run time ");
  channels.CloseFile(kRunLogChannel);
}

void ReadSummaryList(RunState& state) {
  Channels& channels = state.channels;
  channels.OpenFile(kWorkFileName, kWorkReadChannel, FileMode::kReading);
  int slot = 0;
  while (!channels.AtEnd(kWorkReadChannel)) {
    if (slot == kBufferSlots) state.trap.EndWith(code::kSubscriptOutOfRange);
    ++slot;
    state.summary_list[static_cast<size_t>(slot)] = channels.ReadLine(kWorkReadChannel);
  }
  state.summary_total = slot;
  channels.CloseFile(kWorkReadChannel);
  state.status.ShowSummaryTotal(state.summary_total);
}

void PostListing(RunState& state, const SummaryIndex& index, const Text& listing_path) {
  Channels& channels = state.channels;
  channels.CloseFile(kListingChannel);
  channels.OpenFile(listing_path, kListingChannel, FileMode::kReading);
  state.status.ShowListing(listing_path);

  const OutputListing output = OutputListingOf(listing_path);
  ListingReader reader;
  int pass_number = 0;
  while (!channels.AtEnd(kListingChannel)) {
    ++pass_number;
    state.status.ShowPass(pass_number);
    const PassCandidates candidates = ReadPass(state, reader, index);
    PostPass(state, candidates, listing_path);
    WritePass(state, listing_path, output, pass_number);
  }
}

}  // namespace

bool NamesListing(const RunState& state, int slot) {
  if (slot > kDirListSlots) return false;
  const Text& path = state.dir_list[static_cast<size_t>(slot)];
  return !path.empty() && path.front() != ' ';
}

void PostListings(RunState& state) {
  WriteRunHeader(state);
  state.status.ShowPostingFrame(ListingCount(state));
  ReadSummaryList(state);
  state.names_surveyed = false;
  const SummaryIndex index(state.summary_list, state.summary_total);
  int listing = 1;
  do {
    // The path is copied: the listing loop must not see the slot change under it.
    Text listing_path = state.dir_list[static_cast<size_t>(listing)];
    PostListing(state, index, listing_path);
    ++listing;
  } while (NamesListing(state, listing));
  ReportNotFound(state);
}

}  // namespace vestra
