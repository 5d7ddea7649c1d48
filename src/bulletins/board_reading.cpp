#include "bulletins/board_reading.h"

#include <algorithm>

#include "input/dir_list.h"
#include "posting/annotation.h"
#include "posting/listing_lines.h"
#include "posting/passes.h"
#include "posting/posting_driver.h"
#include "posting/summary_index.h"
#include "textio/byte_source.h"
#include "textio/trap.h"

namespace vestra {

namespace {

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool HoldsLetterOrDigit(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char byte) {
    return IsDigit(byte) || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  });
}

// The header's first line that holds a letter or a digit: what the board shows above
// the listing's entries.
Text HeaderOf(RunState& state, const Text& path) {
  Channels& channels = state.channels;
  channels.CloseFile(kHeaderChannel);
  channels.OpenFile(path, kHeaderChannel, FileMode::kReading);
  if (!channels.IsOpen(kHeaderChannel)) state.trap.EndWith(code::kAccessDenied);
  Text header;
  while (!channels.AtEnd(kHeaderChannel)) {
    Text line = channels.ReadLine(kHeaderChannel);
    if (IsEntryLine(line)) break;
    if (HoldsLetterOrDigit(line)) {
      header = Text(Trimmed(line));
      break;
    }
  }
  channels.CloseFile(kHeaderChannel);
  return header;
}

// The line numbers (from 1) of the lines that begin at the offsets, in order.
std::vector<long> LineNumbersAt(RunState& state, const Text& path,
                                const std::vector<uint64_t>& offsets) {
  Channels& channels = state.channels;
  channels.CloseFile(kHeaderChannel);
  channels.OpenFile(path, kHeaderChannel, FileMode::kReading);
  std::vector<long> numbers(offsets.size(), 0);
  if (!channels.IsOpen(kHeaderChannel)) return numbers;
  ByteSource& source = channels.Source(kHeaderChannel, code::kBadFileMode);
  size_t next = 0;
  long line_number = 0;
  Text line;
  while (next < offsets.size() && !source.AtEnd()) {
    ++line_number;
    const uint64_t at = source.Position();
    while (next < offsets.size() && offsets[next] <= at) numbers[next++] = line_number;
    ReadLineFrom(source, line);
  }
  channels.CloseFile(kHeaderChannel);
  return numbers;
}

// A continuation line without the blanks and the "|" in front of it.
Text ContinuationText(std::string_view line) {
  line = Trimmed(line);
  if (!line.empty() && line.front() == '|') line = Trimmed(line.substr(1));
  return Text(line);
}

}  // namespace

long DayNumber(int year, int month, int day) {
  // Days from civil, proleptic Gregorian.
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long year_of_era = year - era * 400;
  const long day_of_year = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void ReadEntryLine(std::string_view line, BoardEntry& entry) {
  size_t at = std::min(line.find(' '), line.size());
  entry.name = Text(line.substr(0, at));
  std::string_view rest = line.substr(at);
  // The first MM-DD-YY after the name, standing as a word of its own.
  size_t date_at = std::string_view::npos;
  for (size_t i = 0; i + 8 <= rest.size(); ++i) {
    const std::string_view word = rest.substr(i, 8);
    if (IsDigit(word[0]) && IsDigit(word[1]) && word[2] == '-' && IsDigit(word[3]) &&
        IsDigit(word[4]) && word[5] == '-' && IsDigit(word[6]) && IsDigit(word[7]) &&
        (i == 0 || !IsDigit(rest[i - 1])) && (i + 8 == rest.size() || !IsDigit(rest[i + 8]))) {
      date_at = i;
      break;
    }
  }
  std::string_view before_date = rest.substr(0, std::min(date_at, rest.size()));
  std::string_view words = Trimmed(before_date);
  const size_t size_end = std::min(words.find(' '), words.size());
  const std::string_view size = words.substr(0, size_end);
  const bool is_size = !size.empty() && std::all_of(size.begin(), size.end(), IsDigit);
  if (is_size) entry.size = Text(size);
  if (date_at != std::string_view::npos) {
    const std::string_view date = rest.substr(date_at, 8);
    const int month = (date[0] - '0') * 10 + (date[1] - '0');
    const int day = (date[3] - '0') * 10 + (date[4] - '0');
    const int year2 = (date[6] - '0') * 10 + (date[7] - '0');
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      entry.date = Text(date);
      entry.day = DayNumber(year2 < 80 ? 2000 + year2 : 1900 + year2, month, day);
    }
    entry.description = Text(Trimmed(rest.substr(date_at + 8)));
  } else {
    entry.description = Text(Trimmed(is_size ? words.substr(size_end) : words));
  }
}

std::vector<BoardListing> ReadBoardListings(RunState& state) {
  ReadDirList(state);
  std::vector<BoardListing> listings;
  int slot = 1;
  do {
    BoardListing listing;
    listing.path = state.dir_list[static_cast<size_t>(slot)];
    listing.header = HeaderOf(state, listing.path);
    listings.push_back(std::move(listing));
    ++slot;
  } while (NamesListing(state, slot));
  return listings;
}

void ForEachEntry(RunState& state, const BoardListing& listing, int listing_index,
                  const std::function<void(const BoardEntry&)>& each,
                  std::vector<NoteWarning>* warnings) {
  Channels& channels = state.channels;
  channels.CloseFile(kListingChannel);
  channels.OpenFile(listing.path, kListingChannel, FileMode::kReading);
  if (!channels.IsOpen(kListingChannel)) state.trap.EndWith(code::kAccessDenied);
  // No summary is looked for: the passes are read for their lines alone.
  state.summary_total = 0;
  const SummaryIndex index(state.summary_list, 0);
  ListingReader reader;
  std::vector<uint64_t> unreadable_at;
  std::vector<Text> unreadable_notes;
  long order = 0;
  BoardEntry entry;
  while (!channels.AtEnd(kListingChannel)) {
    ReadPass(state, reader, index, PassTexts::kAlways);
    const int line_count = state.line_count;
    for (int slot = 1; slot <= line_count; ++slot) {
      const Text& line = state.line_buffer[static_cast<size_t>(slot)];
      if (!IsEntryLine(line)) continue;
      const int last = BlockLastSlot(state, slot, line_count);
      entry = BoardEntry();
      ReadEntryLine(line, entry);
      // A rule of "=" begins as an entry line does; no summary's key can be its name, so
      // the posting never finds it, and it is no file's.
      if (!HoldsLetterOrDigit(entry.name)) {
        slot = last;
        continue;
      }
      entry.listing = listing_index;
      entry.order = order++;
      int more_end = last;
      if (last != slot) {
        const Text& note_line = state.line_buffer[static_cast<size_t>(last)];
        const NoteReading note = ReadNote(note_line);
        if (note.note) {
          --more_end;
          entry.uploader = note.uploader;
          entry.downloads = note.downloads;
          if (!note.readable) {
            unreadable_at.push_back(state.line_origin[static_cast<size_t>(last)].bytes.offset);
            unreadable_notes.push_back(note_line);
          }
        }
      }
      for (int more = slot + 1; more <= more_end; ++more) {
        entry.more.push_back(ContinuationText(state.line_buffer[static_cast<size_t>(more)]));
      }
      each(entry);
      slot = last;
    }
  }
  channels.CloseFile(kListingChannel);
  if (warnings != nullptr && !unreadable_at.empty()) {
    const std::vector<long> numbers = LineNumbersAt(state, listing.path, unreadable_at);
    for (size_t i = 0; i < numbers.size(); ++i) {
      warnings->push_back(NoteWarning{listing.path, numbers[i], unreadable_notes[i]});
    }
  }
}

}  // namespace vestra
