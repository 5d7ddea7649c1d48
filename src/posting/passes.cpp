#include "posting/passes.h"

#include <algorithm>

#include "posting/annotation.h"
#include "posting/entry_key.h"
#include "posting/entry_search.h"
#include "posting/listing_lines.h"
#include "textio/trap.h"

namespace vestra {

namespace {

void WritePostingRecord(RunState& state, std::string_view key, std::string_view summary,
                        std::string_view listing_path) {
  Channels& channels = state.channels;
  // The run log that the last record set aside is the file opening it would give.
  if (!channels.TakeBack(kRunLogChannel, kRunLogName)) {
    channels.OpenFile(kRunLogName, kRunLogChannel, FileMode::kAppending);
  }
  channels.WriteText(kRunLogChannel, "  Posted ");
  channels.WriteText(kRunLogChannel, key);
  channels.WriteText(kRunLogChannel, " to ");
  channels.WriteLine(kRunLogChannel, listing_path);
  channels.WriteText(kRunLogChannel, "    Transaction - ");
  channels.WriteLine(kRunLogChannel, summary);
  channels.SetAside(kRunLogChannel);
}

void PostSummary(RunState& state, int summary_slot, std::string_view listing_path) {
  Text& summary = state.summary_list[static_cast<size_t>(summary_slot)];
  Text key = SummaryKey(summary);
  EntryFind find = FindEntry(key, state.line_buffer, state.line_count);
  if (!find.found) return;
  if (!state.no_log) WritePostingRecord(state, key, summary, listing_path);
  summary.insert(summary.begin(), '*');
  AnnotateEntry(state, find.slot, summary_slot, state.line_count, listing_path);
}

// The lines before the listing's first entry line, copied as they stand.
void CopyHeader(RunState& state) {
  Channels& channels = state.channels;
  while (!channels.AtEnd(kHeaderChannel)) {
    Text line = channels.ReadLine(kHeaderChannel);
    if (IsEntryLine(line)) break;
    channels.WriteLine(kOutputChannel, line);
  }
}

void WriteLines(RunState& state) {
  state.channels.WriteLines(
      kOutputChannel,
      std::span<const Text>(state.line_buffer).subspan(1, static_cast<size_t>(state.line_count)));
}

}  // namespace

int PassLimit(int summary_total) {
  // A pass always takes a line, so that the listing is read to its end.
  return std::max(1, kBufferSlots - summary_total);
}

void ReadPass(RunState& state, ListingReader& reader) {
  // The listing is open on its channel for the whole pass: its bytes are read directly.
  ByteSource& listing = state.channels.Source(kListingChannel, code::kBadFileMode);
  const int limit = PassLimit(state.summary_total);
  int next_slot = 1;
  // Every line is read into the next slot, whose storage is used again from pass to
  // pass; a line that is not kept is left there for the next line to replace.
  while (next_slot <= limit && !listing.AtEnd()) {
    Text& line = state.line_buffer[static_cast<size_t>(next_slot)];
    if (reader.in_bar_run) {
      ReadLineFrom(listing, line);
      reader.in_bar_run = FindText(line, "|") != 0;
      ++next_slot;
      continue;
    }
    if (next_slot > kPassSize) {
      // A full pass still takes the continuation lines of its last entry.
      if (listing.Peek() != ' ') break;
      ReadLineFrom(listing, line);
      ++next_slot;
      continue;
    }
    ReadLineFrom(listing, line);
    if (!reader.entry_seen) {
      // The header reaches the copy once, through the header copy.
      if (!IsEntryLine(line)) continue;
      reader.entry_seen = true;
    }
    if (IsEntryLine(line) || BeginsWithBlank(line)) {
      ++next_slot;
    } else if (IsBarLine(line)) {
      reader.in_bar_run = true;
    }
  }
  // At the listing's end a bar run is over.
  if (listing.AtEnd()) reader.in_bar_run = false;
  state.line_count = next_slot - 1;
}

void PostPass(RunState& state, const SummaryIndex& index, std::string_view listing_path) {
  const PassCandidates candidates(index, state.line_buffer, state.line_count);
  int shown = 0;
  for (int summary_slot : candidates.slots()) {
    state.status.ShowSummarySlot(summary_slot);
    shown = summary_slot;
    PostSummary(state, summary_slot, listing_path);
  }
  // With no summary line at all, slot 1 (an empty text) is still looked up.
  const int last = std::max(1, state.summary_total);
  if (shown != last) state.status.ShowSummarySlot(last);
}

void WritePass(RunState& state, std::string_view listing_path, int pass_number) {
  Channels& channels = state.channels;
  OutputListing output = OutputListingOf(listing_path);
  // The copy that the last pass set aside is the file that making the folder (which
  // exists) and opening for appending would give.
  if (pass_number > 1 && channels.TakeBack(kOutputChannel, output.path)) {
    WriteLines(state);
    channels.SetAside(kOutputChannel);
    return;
  }
  channels.MakeDirectory(output.directory);
  if (pass_number == 1) {
    channels.CloseFile(kHeaderChannel);
    channels.OpenFile(listing_path, kHeaderChannel, FileMode::kReading);
    channels.OpenFile(output.path, kOutputChannel, FileMode::kWriting);
    channels.CloseFile(kOutputChannel);
    channels.DeleteFile(output.path);
    channels.OpenFile(output.path, kOutputChannel, FileMode::kWriting);
    CopyHeader(state);
  } else {
    channels.OpenFile(output.path, kOutputChannel, FileMode::kAppending);
  }
  WriteLines(state);
  channels.SetAside(kOutputChannel);
}

OutputListing OutputListingOf(std::string_view listing_path) {
  size_t cut = listing_path.find_last_of("\\/");
  size_t name_at = cut == std::string_view::npos ? 0 : cut + 1;
  Text directory = Text(listing_path.substr(0, name_at)) + Text(kCopyFolderName);
  return {directory, directory + "\\" + Text(listing_path.substr(name_at))};
}

}  // namespace vestra
