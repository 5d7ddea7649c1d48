#include "posting/passes.h"

#include <algorithm>
#include <optional>

#include "posting/annotation.h"
#include "posting/entry_key.h"
#include "posting/entry_search.h"
#include "posting/listed_names.h"
#include "posting/listing_lines.h"

namespace vestra {

namespace {

void WritePostingRecord(RunState& state, std::string_view key, std::string_view summary,
                        std::string_view listing_path) {
  Channels& channels = state.channels;
  // Kept open between records: the records of a run reach the log in few writes.
  channels.OpenFile(kRunLogName, kRunLogChannel, FileMode::kAppending, IdleAfterClose::kYes);
  channels.WriteText(kRunLogChannel, "  Posted ");
  channels.WriteText(kRunLogChannel, key);
  channels.WriteText(kRunLogChannel, " to ");
  channels.WriteLine(kRunLogChannel, listing_path);
  channels.WriteText(kRunLogChannel, "    Transaction - ");
  channels.WriteLine(kRunLogChannel, summary);
  channels.CloseFile(kRunLogChannel);
}

// The key found the entry of another file of that key: X.AQM for X.ASM.
bool TakesAnotherFile(const RunState& state, int slot, std::string_view summary) {
  return EntryName(state.line_buffer[static_cast<size_t>(slot)]) != SummaryName(summary);
}

// A file that some listing holds by its own name takes only an entry of that name; one
// that none holds is found by its key. Where the key finds the file's own entry, or none,
// a search by the name finds the same, so only here is the name looked for: in the pass
// first, which mostly holds the file beside the other one, and only when it does not, in
// every listing of the run.
EntryFind FindOwnEntry(RunState& state, std::string_view key, int summary_slot) {
  const std::string_view name = SummaryName(state.summary_list[static_cast<size_t>(summary_slot)]);
  const EntryFind own = FindEntry(key, state.line_buffer, state.line_count, name);
  if (own.found || ListedByName(state, summary_slot)) return own;
  return FindEntry(key, state.line_buffer, state.line_count);
}

void PostSummary(RunState& state, int summary_slot, std::string_view listing_path) {
  Text& summary = state.summary_list[static_cast<size_t>(summary_slot)];
  Text key = SummaryKey(summary);
  EntryFind find = FindEntry(key, state.line_buffer, state.line_count);
  if (find.found && TakesAnotherFile(state, find.slot, summary)) {
    find = FindOwnEntry(state, key, summary_slot);
  }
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
  // Most passes find nothing: their part of the copy is the bytes they read.
  if (!state.pass_bytes.empty()) {
    channels.CopyLines(kListingChannel, state.pass_bytes, kOutputChannel);
    return;
  }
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

// A copy is readable by no more users than its listing, and stays writable by the owner
// of the run that made it, so that the next run can make it afresh.
std::optional<uint32_t> CopyPermissions(const RunState& state) {
  constexpr uint32_t kOwnerWrite = 0200;
  std::optional<uint32_t> listing = state.channels.PermissionsOf(kListingChannel);
  if (listing) *listing |= kOwnerWrite;
  return listing;
}

}  // namespace

int PassLimit(int summary_total) {
  // A pass always takes a line, so that the listing is read to its end.
  return std::max(1, kBufferSlots - summary_total);
}

void PostPass(RunState& state, const PassCandidates& candidates, std::string_view listing_path) {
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

void WritePass(RunState& state, std::string_view listing_path, const OutputListing& output,
               int pass_number) {
  Channels& channels = state.channels;
  channels.MakeDirectory(output.directory);
  if (pass_number == 1) {
    channels.CloseFile(kHeaderChannel);
    channels.OpenFile(listing_path, kHeaderChannel, FileMode::kReading);
    const std::optional<uint32_t> permissions = CopyPermissions(state);
    channels.OpenFile(output.path, kOutputChannel, FileMode::kWriting, IdleAfterClose::kNo,
                      permissions);
    const bool made = channels.IsOpen(kOutputChannel);
    channels.CloseFile(kOutputChannel);
    // When that was denied there may be no copy: the delete then fails with the step
    // before it, and must not report the listing missing.
    if (made || channels.Exists(output.path)) channels.DeleteFile(output.path);
    // Kept open from pass to pass: a later pass's open for appending has it again.
    channels.OpenFile(output.path, kOutputChannel, FileMode::kWriting, IdleAfterClose::kYes,
                      permissions);
    // The copy is mostly the listing's bytes again.
    channels.ReserveRoomFor(kListingChannel, kOutputChannel);
    CopyHeader(state);
  } else {
    channels.OpenFile(output.path, kOutputChannel, FileMode::kAppending, IdleAfterClose::kYes);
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
