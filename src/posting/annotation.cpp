#include "posting/annotation.h"

#include <cstdint>

#include "posting/listing_lines.h"
#include "posting/stamped_line.h"
#include "textio/trap.h"

namespace vestra {

namespace {

constexpr std::string_view kUpload = "U/L";
constexpr std::string_view kDownload = "D/L";
// The count of a note or a summary line stands in the six characters after "D/L".
constexpr int kCountWidth = 6;

// What a summary line or a note line says, read through its first "U/L" and "D/L".
struct TransferText {
  int upload_at = 0;    // position of the first "U/L", 0 when there is none
  int download_at = 0;  // position of the first "D/L", 0 when there is none
  double count = 0.0;   // the value of the six characters after that "D/L"

  bool upload() const { return upload_at != 0; }
  bool download() const { return download_at != 0; }
  int16_t rounded_count() const { return ToInteger(count); }
};

// The six characters after the "D/L" at position at (fewer when the line ends sooner).
std::string_view CountField(std::string_view line, int at) {
  auto start = static_cast<size_t>(at - 1) + kDownload.size();
  if (start >= line.size()) return {};
  return line.substr(start, kCountWidth);
}

TransferText ReadTransfer(std::string_view line) {
  TransferText transfer;
  transfer.upload_at = FindText(line, kUpload);
  transfer.download_at = FindText(line, kDownload);
  if (transfer.download()) transfer.count = NumberValue(CountField(line, transfer.download_at));
  return transfer;
}

// The uploader's name: from the fifth character counted from the "U" of "U/L" (past
// ", U/L ") up to the next comma or the end of the line.
Text UploaderName(std::string_view summary, int upload_at) {
  auto start = static_cast<size_t>(upload_at - 1) + kUpload.size() + 1;
  if (start >= summary.size()) return {};
  std::string_view rest = summary.substr(start);
  return Text(rest.substr(0, rest.find(',')));
}

// The old note's upload part for a rewrite that replaces its count: from its "U/L" up
// to the comma after it; without such a comma up to its "D/L" (less the blanks before
// it) when that stands behind the "U/L", otherwise to the end of the line.
std::string_view OldUploadPart(std::string_view note, const TransferText& old) {
  std::string_view from_upload = note.substr(static_cast<size_t>(old.upload_at - 1));
  size_t comma = from_upload.find(',');
  if (comma != std::string_view::npos) return from_upload.substr(0, comma);
  if (old.download_at > old.upload_at) {
    std::string_view part =
        from_upload.substr(0, static_cast<size_t>(old.download_at - old.upload_at));
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    return part;
  }
  return from_upload;
}

NoteChange Insert(Text text) { return {NoteChange::Action::kInsert, std::move(text)}; }

NoteChange Rewrite(std::string_view after_prefix) {
  return {NoteChange::Action::kRewrite, Text(kNotePrefix) + Text(after_prefix)};
}

Text DownloadPart(int count) { return ", D/L " + NumberText(count); }

// A summary that carries downloads only, on a note that holds what it holds.
NoteChange PlanDownloads(std::string_view note, const TransferText& old, int16_t count) {
  if (!old.upload() && !old.download()) return Insert("D/L " + NumberText(count));
  if (old.upload() && !old.download()) {
    return Rewrite(Text(note.substr(static_cast<size_t>(old.upload_at - 1))) + DownloadPart(count));
  }
  if (old.upload()) {
    int16_t sum = ToInteger(count + old.count);
    return Rewrite(Text(OldUploadPart(note, old)) + DownloadPart(sum));
  }
  return Rewrite("D/L " + NumberText(AddCounts(old.rounded_count(), count)));
}

// A summary that names an uploader, on a note without one.
NoteChange PlanUpload(std::string_view note, const TransferText& summary, const Text& name,
                      const TransferText& old) {
  Text upload = "U/L - " + name;
  int16_t count = summary.rounded_count();
  if (summary.download()) {
    if (!old.download()) return Insert(upload + DownloadPart(count));
    return Rewrite(upload + DownloadPart(AddCounts(old.rounded_count(), count)));
  }
  if (!old.download()) return Insert(upload);
  // The old count's text is kept as it stands, blanks included.
  return Rewrite(upload + ", D/L " + Text(CountField(note, old.download_at)));
}

void ReportConflict(RunState& state, int entry_slot, int last_slot, std::string_view summary,
                    std::string_view listing_path) {
  state.status.ShowConflict();

  Channels& channels = state.channels;
  channels.OpenFile(kErrorFileName, kConflictChannel, FileMode::kAppending);
  WriteStampedLine(state, kConflictChannel, kDupeRecordStart, " at ");
  channels.WriteText(kConflictChannel, "  Dupe or U/D-D/L in directory - ");
  channels.WriteLine(kConflictChannel, listing_path);
  channels.WriteText(kConflictChannel, "  ");
  channels.WriteLine(kConflictChannel, state.line_buffer[static_cast<size_t>(entry_slot)]);
  channels.WriteText(kConflictChannel, "  ");
  channels.WriteLine(kConflictChannel, state.line_buffer[static_cast<size_t>(last_slot)]);
  // Only the mark of this find is left out; marks of earlier finds stay.
  channels.WriteText(kConflictChannel, "  Transaction = ");
  channels.WriteLine(kConflictChannel, summary.substr(summary.empty() ? 0 : 1));
  channels.CloseFile(kConflictChannel);
}

}  // namespace

// A description line may say "U/L by A. SYSOP" or "(D/L 3 elsewhere)": read as the note,
// the words before its "U/L" would be dropped for good, and an upload onto the entry
// taken for a conflict. Every note the program writes begins with its "U/L" or "D/L".
bool BeginsAsNote(std::string_view line) {
  size_t at = line.find_first_not_of(' ');
  if (at != std::string_view::npos && line[at] == '|') at = line.find_first_not_of(' ', at + 1);
  if (at == std::string_view::npos) return false;
  std::string_view text = line.substr(at);
  return text.starts_with(kUpload) || text.starts_with(kDownload);
}

NoteChange PlanNote(std::string_view summary, std::optional<std::string_view> note_line) {
  TransferText transfer = ReadTransfer(summary);
  // An entry line standing alone never counts as a note: it is never replaced.
  std::string_view note = note_line.value_or(std::string_view());
  TransferText old = note_line && BeginsAsNote(note) ? ReadTransfer(note) : TransferText{};

  if (!transfer.upload() && !transfer.download()) return {};
  if (transfer.upload() && old.upload()) return {NoteChange::Action::kConflict, {}};
  if (!transfer.upload()) return PlanDownloads(note, old, transfer.rounded_count());
  return PlanUpload(note, transfer, UploaderName(summary, transfer.upload_at), old);
}

// The last line of the entry's block: the lines after the entry that begin with a blank,
// up to a line that does not, or one that the pass read lines before and did not keep (an
// empty line, a rule, an include line). A heading set off from the entry by an empty line
// is not the entry's.
int BlockLastSlot(const RunState& state, int entry_slot, int line_count) {
  int next = entry_slot + 1;
  while (next <= line_count) {
    const auto slot = static_cast<size_t>(next);
    if (!BeginsWithBlank(state.line_buffer[slot])) break;
    if (!state.line_origin[slot].skipped_before.empty()) break;
    ++next;
  }
  return next - 1;
}

NoteReading ReadNote(std::string_view note_line) {
  if (!BeginsAsNote(note_line)) return {};
  const TransferText transfer = ReadTransfer(note_line);
  NoteReading reading;
  reading.note = transfer.upload() || transfer.download();
  if (transfer.upload()) {
    std::string_view part = OldUploadPart(note_line, transfer).substr(kUpload.size());
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (!part.empty() && part.front() == '-') part.remove_prefix(1);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    reading.uploader = Text(part);
    if (reading.uploader.empty()) reading.readable = false;
  }
  if (transfer.download()) {
    reading.downloads = transfer.rounded_count();
    std::string_view count = CountField(note_line, transfer.download_at);
    while (!count.empty() && count.front() == ' ') count.remove_prefix(1);
    if (count.empty() || count.front() < '0' || count.front() > '9') reading.readable = false;
  }
  return reading;
}

void AnnotateEntry(RunState& state, int entry_slot, int summary_slot, int& line_count,
                   std::string_view listing_path) {
  if (entry_slot < 1 || entry_slot > line_count || summary_slot < 1 ||
      summary_slot > kBufferSlots) {
    state.trap.EndWith(code::kSubscriptOutOfRange);
  }
  auto& lines = state.line_buffer;
  const int last_slot = BlockLastSlot(state, entry_slot, line_count);

  const Text& summary = state.summary_list[static_cast<size_t>(summary_slot)];
  std::optional<std::string_view> note;
  if (last_slot != entry_slot) note = lines[static_cast<size_t>(last_slot)];
  NoteChange change = PlanNote(summary, note);

  switch (change.action) {
    case NoteChange::Action::kInsert:
      InsertNoteLine(state, last_slot, change.text, line_count);
      break;
    case NoteChange::Action::kRewrite:
      lines[static_cast<size_t>(last_slot)] = std::move(change.text);
      state.line_origin[static_cast<size_t>(last_slot)].bytes = LineSpan();
      state.pass_bytes = LineSpan();
      break;
    case NoteChange::Action::kConflict:
      ReportConflict(state, entry_slot, last_slot, summary, listing_path);
      break;
    case NoteChange::Action::kNothing:
      break;
  }
}

void InsertNoteLine(RunState& state, int after, std::string_view text, int& line_count) {
  if (after < 0 || after > line_count || line_count >= kBufferSlots) {
    state.trap.EndWith(code::kSubscriptOutOfRange);
  }
  auto& lines = state.line_buffer;
  auto& origins = state.line_origin;
  for (int slot = line_count + 1; slot >= after + 2; --slot) {
    lines[static_cast<size_t>(slot)] = std::move(lines[static_cast<size_t>(slot - 1)]);
    origins[static_cast<size_t>(slot)] = origins[static_cast<size_t>(slot - 1)];
  }
  lines[static_cast<size_t>(after + 1)] = Text(kNotePrefix) + Text(text);
  // The note stands right under the line it follows, before the lines the pass skipped
  // between that line and the next: those stay with the next line.
  origins[static_cast<size_t>(after + 1)] = LineOrigin();
  state.pass_bytes = LineSpan();
  ++line_count;
}

}  // namespace vestra
