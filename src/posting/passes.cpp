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
  // Kept open between records: the records of a run reach the log in few writes.
  channels.OpenFile(kRunLogName, kRunLogChannel, FileMode::kAppending, KeepOpen::kYes);
  channels.WriteText(kRunLogChannel, "  Posted ");
  channels.WriteText(kRunLogChannel, key);
  channels.WriteText(kRunLogChannel, " to ");
  channels.WriteLine(kRunLogChannel, listing_path);
  channels.WriteText(kRunLogChannel, "    Transaction - ");
  channels.WriteLine(kRunLogChannel, summary);
  channels.CloseFile(kRunLogChannel);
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

/// Writes the lines of the pass with the lines it skipped in their places. What the pass
/// left as it was goes from the listing itself; only changed and new lines are written.
void WriteLines(RunState& state) {
  Channels& channels = state.channels;
  LineSpan unchanged;
  auto copy_unchanged = [&] {
    channels.CopyLines(kListingChannel, unchanged, kOutputChannel);
    unchanged = LineSpan();
  };
  // Plain bytes are copied as they stand, others read again as lines: the two are not
  // joined, so that one odd line does not make a whole run be read again.
  auto add = [&](const LineSpan& bytes) {
    if (bytes.empty()) return;
    if (!unchanged.empty() && (unchanged.end() != bytes.offset || unchanged.plain != bytes.plain)) {
      copy_unchanged();
    }
    unchanged.Extend(bytes);
  };
  for (int slot = 1; slot <= state.line_count; ++slot) {
    const LineOrigin& origin = state.line_origin[static_cast<size_t>(slot)];
    add(origin.skipped_before);
    if (!origin.bytes.empty()) {
      add(origin.bytes);
      continue;
    }
    copy_unchanged();
    channels.WriteLine(kOutputChannel, state.line_buffer[static_cast<size_t>(slot)]);
  }
  add(state.skipped_after);
  copy_unchanged();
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
  // The lines read since the last kept one that are not kept: they take no slot and go
  // to the copy in their place.
  LineSpan skipped;
  auto keep = [&](const LineSpan& bytes) {
    state.line_origin[static_cast<size_t>(next_slot)] = LineOrigin{skipped, bytes};
    skipped = LineSpan();
    ++next_slot;
  };
  // Every line is read into the next slot, whose storage is used again from pass to
  // pass; a line that is not kept is left there for the next line to replace.
  while (next_slot <= limit && !listing.AtEnd()) {
    // A full pass still takes the continuation lines of its last entry, and no more.
    const bool full = !reader.in_bar_run && next_slot > kPassSize;
    if (full && listing.Peek() != ' ') break;
    Text& line = state.line_buffer[static_cast<size_t>(next_slot)];
    const uint64_t at = listing.Position();
    const bool plain = ReadLineFrom(listing, line);
    const LineSpan bytes{at, listing.Position() - at, plain};
    if (reader.in_bar_run) {
      reader.in_bar_run = FindText(line, "|") != 0;
      keep(bytes);
      continue;
    }
    if (full) {
      keep(bytes);
      continue;
    }
    if (!reader.entry_seen) {
      // The header reaches the copy once, through the header copy.
      if (!IsEntryLine(line)) continue;
      reader.entry_seen = true;
    }
    if (IsEntryLine(line) || BeginsWithBlank(line)) {
      keep(bytes);
      continue;
    }
    if (IsBarLine(line)) reader.in_bar_run = true;
    skipped.Extend(bytes);
  }
  // At the listing's end a bar run is over.
  if (listing.AtEnd()) reader.in_bar_run = false;
  state.line_count = next_slot - 1;
  state.skipped_after = skipped;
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
  channels.MakeDirectory(output.directory);
  if (pass_number == 1) {
    channels.CloseFile(kHeaderChannel);
    channels.OpenFile(listing_path, kHeaderChannel, FileMode::kReading);
    channels.OpenFile(output.path, kOutputChannel, FileMode::kWriting);
    channels.CloseFile(kOutputChannel);
    channels.DeleteFile(output.path);
    // Kept open from pass to pass: a later pass's open for appending has it again.
    channels.OpenFile(output.path, kOutputChannel, FileMode::kWriting, KeepOpen::kYes);
    CopyHeader(state);
  } else {
    channels.OpenFile(output.path, kOutputChannel, FileMode::kAppending, KeepOpen::kYes);
  }
  WriteLines(state);
  channels.CloseFile(kOutputChannel);
}

OutputListing OutputListingOf(std::string_view listing_path) {
  size_t cut = listing_path.find_last_of("\\/");
  size_t name_at = cut == std::string_view::npos ? 0 : cut + 1;
  Text directory = Text(listing_path.substr(0, name_at)) + Text(kCopyFolderName);
  return {directory, directory + "\\" + Text(listing_path.substr(name_at))};
}

}  // namespace vestra
