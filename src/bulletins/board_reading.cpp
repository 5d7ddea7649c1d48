#include "bulletins/board_reading.h"

#include <algorithm>
#include <array>
#include <optional>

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
bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }
char Upper(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The first word of text: its bytes up to a blank or a tab.
std::string_view FirstWord(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(0, end);
}

bool HoldsLetterOrDigit(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char byte) {
    return IsDigit(byte) || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  });
}

bool EqualsFolded(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(word[i]) != upper[i]) return false;
  }
  return true;
}

// A number of bytes: digits, perhaps grouped by commas ("1,234,567").
bool IsSize(std::string_view word) {
  if (word.empty() || !IsDigit(word.front()) || !IsDigit(word.back())) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (IsDigit(word[i])) continue;
    if (word[i] != ',' || !IsDigit(word[i - 1])) return false;
  }
  return true;
}

// A run of one to max digits at the start of text, taken off it; -1 without one.
int TakeNumber(std::string_view& text, size_t max) {
  size_t count = 0;
  int value = 0;
  while (count < text.size() && count < max && IsDigit(text[count])) {
    value = value * 10 + (text[count] - '0');
    ++count;
  }
  if (count == 0 || (count < text.size() && IsDigit(text[count]))) return -1;
  text.remove_prefix(count);
  return value;
}

bool TakeByte(std::string_view& text, char byte) {
  if (text.empty() || text.front() != byte) return false;
  text.remove_prefix(1);
  return true;
}

// The month of a three-letter name, any case; 0 for none.
int MonthNamed(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (EqualsFolded(name, kMonths[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A date as boards write them, the whole word: M-DD-YY or MM-DD-YY, the same with "/",
// or DD-Mon-YY; the year in two digits (below 80 in the 2000s) or in four.
bool ReadDate(std::string_view word, BoardEntry& entry) {
  std::string_view rest = word;
  const int first = TakeNumber(rest, 2);
  if (first < 0 || rest.empty() || (rest.front() != '-' && rest.front() != '/')) return false;
  const char separator = rest.front();
  rest.remove_prefix(1);
  int month = 0;
  int day = 0;
  if (separator == '-' && rest.size() >= 3 && !IsDigit(rest.front())) {
    month = MonthNamed(rest.substr(0, 3));
    rest.remove_prefix(3);
    day = first;
  } else {
    month = first;
    day = TakeNumber(rest, 2);
  }
  if (!TakeByte(rest, separator)) return false;
  const size_t year_digits = rest.size();
  int year = TakeNumber(rest, 4);
  if (!rest.empty() || (year_digits != 2 && year_digits != 4)) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (year_digits == 2) year += year < 80 ? 2000 : 1900;
  entry.date.assign(word);
  entry.day = DayNumber(year, month, day);
  entry.date_key = year * 10000L + month * 100L + day;
  return true;
}

// A date at the end of a line may stand in brackets: "(01-03-93)", "[01-03-93]".
bool ReadDateInBrackets(std::string_view word, BoardEntry& entry) {
  if (word.size() > 2 && ((word.front() == '(' && word.back() == ')') ||
                          (word.front() == '[' && word.back() == ']'))) {
    word = word.substr(1, word.size() - 2);
  }
  return ReadDate(word, entry);
}

// A continuation line without the blanks and the "|" in front of it.
std::string_view ContinuationText(std::string_view line) {
  line = Trimmed(line);
  if (!line.empty() && line.front() == '|') line = Trimmed(line.substr(1));
  return line;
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

// One walk over a listing: the posting's passes give the entry lines and their blocks;
// the lines a pass does not keep (its header, rules, lines that begin otherwise) are read
// for their text where the listing's window still holds them, else from the listing
// read again beside it.
class ListingWalk {
 public:
  ListingWalk(RunState& state, const BoardListing& listing, int listing_index,
              const ListingVisitor& visitor)
      : state_(state), listing_(listing), listing_index_(listing_index), visitor_(visitor) {}

  Text Go();

 private:
  void Pass(uint64_t start, bool in_header);
  // Without a reader of the text, only the title is looked for.
  bool WantsText() const { return visitor_.text || (!rows_seen_ && !title_seen_); }
  // Reads the slot's entry line and block; gives the last slot of a row, nullopt when
  // the line is no row.
  std::optional<int> Row(int slot, int line_count);
  void SpanText(const LineSpan& span);
  void SpanTextFromFile(const LineSpan& span);
  void LinesText(std::string_view bytes, bool plain);
  void TextLine(std::string_view line);

  RunState& state_;
  const BoardListing& listing_;
  const int listing_index_;
  const ListingVisitor& visitor_;
  // A text for a line under an entry, with the room an earlier one had.
  Text SpareText() {
    if (spare_.empty()) return Text();
    Text text = std::move(spare_.back());
    spare_.pop_back();
    return text;
  }

  BoardEntry entry_;
  std::vector<Text> spare_;
  long order_ = 0;
  bool rows_seen_ = false;
  bool heading_due_ = false;
  Text title_;
  bool title_seen_ = false;
  // The listing read again beside the passes, for the lines their window let go of.
  bool beside_open_ = false;
  Text line_;
  std::vector<uint64_t> unreadable_at_;
  std::vector<Text> unreadable_notes_;
};

Text ListingWalk::Go() {
  Channels& channels = state_.channels;
  channels.CloseFile(kListingChannel);
  channels.OpenFile(listing_.path, kListingChannel, FileMode::kReading);
  if (!channels.IsOpen(kListingChannel)) state_.trap.EndWith(code::kAccessDenied);
  // No summary is looked for: the passes are read for their lines alone.
  state_.summary_total = 0;
  const SummaryIndex index(state_.summary_list, 0);
  ByteSource& source = channels.Source(kListingChannel, code::kBadFileMode);
  ListingReader reader;
  while (!channels.AtEnd(kListingChannel)) {
    const uint64_t start = source.Position();
    const bool in_header = !reader.entry_seen;
    ReadPass(state_, reader, index, PassTexts::kAlways);
    Pass(start, in_header);
  }
  channels.CloseFile(kListingChannel);
  if (beside_open_) channels.CloseFile(kHeaderChannel);
  if (visitor_.warnings != nullptr && !unreadable_at_.empty()) {
    const std::vector<long> numbers = LineNumbersAt(state_, listing_.path, unreadable_at_);
    for (size_t i = 0; i < numbers.size(); ++i) {
      visitor_.warnings->push_back(NoteWarning{listing_.path, numbers[i], unreadable_notes_[i]});
    }
  }
  return title_;
}

void ListingWalk::Pass(uint64_t start, bool in_header) {
  const int line_count = state_.line_count;
  const auto& origins = state_.line_origin;
  // The header, the lines before the first entry line, is in no span of the pass.
  if (in_header && WantsText()) {
    const uint64_t end =
        line_count >= 1 ? origins[1].bytes.offset
                        : state_.channels.Source(kListingChannel, code::kBadFileMode).Position();
    SpanText(LineSpan{start, end - start, false});
  }
  for (int slot = 1; slot <= line_count; ++slot) {
    const auto at = static_cast<size_t>(slot);
    if (WantsText()) SpanText(origins[at].skipped_before);
    if (const std::optional<int> last = Row(slot, line_count)) {
      slot = *last;
    } else if (WantsText()) {
      TextLine(state_.line_buffer[at]);
    }
  }
  if (WantsText()) SpanText(state_.skipped_after);
}

std::optional<int> ListingWalk::Row(int slot, int line_count) {
  const Text& line = state_.line_buffer[static_cast<size_t>(slot)];
  if (!IsEntryLine(line)) return std::nullopt;
  const int last = BlockLastSlot(state_, slot, line_count);
  // The texts of the last entry's lines under it keep their room for this one's.
  for (Text& more : entry_.more) spare_.push_back(std::move(more));
  entry_.Clear();
  ReadEntryLine(line, entry_);
  // A rule of "=" begins as an entry line does; no summary's key can be its name, so the
  // posting never finds it, and it is no file's.
  if (!HoldsLetterOrDigit(entry_.name)) return std::nullopt;
  const Text& note_line = state_.line_buffer[static_cast<size_t>(last)];
  const NoteReading note = last != slot ? ReadNote(note_line) : NoteReading();
  // A heading, a title or a line of column headings carries no size; a line the posting
  // has put counts under is a file's all the same.
  if (entry_.size.empty() && !note.note) return std::nullopt;
  entry_.listing = listing_index_;
  entry_.order = order_++;
  entry_.uploader = note.uploader;
  entry_.downloads = note.downloads;
  if (note.note && !note.readable) {
    unreadable_at_.push_back(state_.line_origin[static_cast<size_t>(last)].bytes.offset);
    unreadable_notes_.push_back(note_line);
  }
  const int more_end = note.note ? last - 1 : last;
  for (int more = slot + 1; more <= more_end; ++more) {
    entry_.more.push_back(SpareText());
    entry_.more.back().assign(ContinuationText(state_.line_buffer[static_cast<size_t>(more)]));
  }
  rows_seen_ = true;
  heading_due_ = true;
  if (visitor_.entry) visitor_.entry(entry_);
  return last;
}

void ListingWalk::SpanText(const LineSpan& span) {
  if (span.empty()) return;
  ByteSource& source = state_.channels.Source(kListingChannel, code::kBadFileMode);
  const std::string_view held = source.TakenSince(span.offset);
  if (source.Position() - held.size() != span.offset || held.size() < span.size) {
    return SpanTextFromFile(span);
  }
  LinesText(held.substr(0, static_cast<size_t>(span.size)), span.plain);
}

// A very long run of lines the pass did not keep is no longer in its window: it is read
// again from the listing on the header channel, which goes forward as the spans do.
void ListingWalk::SpanTextFromFile(const LineSpan& span) {
  Channels& channels = state_.channels;
  if (!beside_open_) {
    channels.CloseFile(kHeaderChannel);
    channels.OpenFile(listing_.path, kHeaderChannel, FileMode::kReading);
    if (!channels.IsOpen(kHeaderChannel)) state_.trap.EndWith(code::kAccessDenied);
    beside_open_ = true;
  }
  ByteSource& beside = channels.Source(kHeaderChannel, code::kBadFileMode);
  while (beside.Position() < span.offset) {
    const std::string_view ahead = beside.Ahead();
    if (ahead.empty()) return;
    beside.Take(
        static_cast<size_t>(std::min<uint64_t>(ahead.size(), span.offset - beside.Position())));
  }
  while (beside.Position() < span.end() && !beside.AtEnd()) {
    ReadLineFrom(beside, line_);
    TextLine(line_);
  }
}

void ListingWalk::LinesText(std::string_view bytes, bool plain) {
  if (plain) {
    // Each line is its bytes and CR LF.
    while (!bytes.empty()) {
      const size_t end = std::min(bytes.find("\r\n"), bytes.size());
      TextLine(bytes.substr(0, end));
      bytes.remove_prefix(std::min(end + 2, bytes.size()));
    }
    return;
  }
  StringSource source{Text(bytes)};
  while (!source.AtEnd()) {
    ReadLineFrom(source, line_);
    TextLine(line_);
  }
}

void ListingWalk::TextLine(std::string_view line) {
  if (!HoldsLetterOrDigit(line) || IsColumnHeadings(line)) return;
  const std::string_view text = Trimmed(line);
  TextKind kind = TextKind::kText;
  if (!rows_seen_ && !title_seen_) {
    kind = TextKind::kTitle;
    title_seen_ = true;
    title_.assign(text);
  } else if (heading_due_) {
    kind = TextKind::kHeading;
  }
  heading_due_ = false;
  if (visitor_.text) visitor_.text(kind, text);
}

}  // namespace

void BoardEntry::Clear() {
  name.clear();
  size.clear();
  date.clear();
  day = -1;
  date_key = 0;
  description.clear();
  more.clear();
  uploader.clear();
  downloads = 0;
}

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
  const std::string_view name = FirstWord(line);
  entry.name.assign(name);
  std::string_view rest = WithoutLeadingBlanks(line.substr(name.size()));
  const std::string_view size = FirstWord(rest);
  entry.size.clear();
  if (IsSize(size)) {
    entry.size.assign(size);
    rest = WithoutLeadingBlanks(rest.substr(size.size()));
  }
  entry.date.clear();
  entry.day = -1;
  entry.date_key = 0;
  // The date column is the word after the size; a list that has none there may put the
  // date at the end of the line.
  const std::string_view column = FirstWord(rest);
  if (ReadDate(column, entry)) {
    entry.description.assign(Trimmed(rest.substr(column.size())));
    return;
  }
  rest = Trimmed(rest);
  size_t last = rest.size();
  while (last > 0 && !IsBlank(rest[last - 1])) --last;
  if (last > 0 && ReadDateInBrackets(rest.substr(last), entry))
    rest = Trimmed(rest.substr(0, last));
  entry.description.assign(rest);
}

bool IsColumnHeadings(std::string_view line) {
  static constexpr std::array<std::string_view, 7> kColumns = {
      "NAME", "FILE", "FILENAME", "SIZE", "BYTES", "DATE", "DESCRIPTION"};
  int words = 0;
  for (std::string_view rest = WithoutLeadingBlanks(line); !rest.empty();
       rest = WithoutLeadingBlanks(rest)) {
    const std::string_view word = FirstWord(rest);
    if (std::none_of(kColumns.begin(), kColumns.end(),
                     [&](std::string_view column) { return EqualsFolded(word, column); })) {
      return false;
    }
    ++words;
    rest.remove_prefix(word.size());
  }
  return words >= 2;
}

std::vector<BoardListing> ReadBoardListings(RunState& state) {
  ReadDirList(state);
  std::vector<BoardListing> listings;
  int slot = 1;
  do {
    BoardListing listing;
    listing.path = state.dir_list[static_cast<size_t>(slot)];
    listings.push_back(std::move(listing));
    ++slot;
  } while (NamesListing(state, slot));
  return listings;
}

Text ReadListing(RunState& state, const BoardListing& listing, int listing_index,
                 const ListingVisitor& visitor) {
  return ListingWalk(state, listing, listing_index, visitor).Go();
}

}  // namespace vestra
