#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "run/run_state.h"
#include "textio/text.h"

namespace vestra {

/// One listing the config names.
struct BoardListing {
  /// The path as the config spells it.
  Text path;
  /// The listing's title: its first heading before its first entry row, blanks trimmed;
  /// empty when it has none. Known once the listing has been read (ReadListing).
  Text header;
  /// What the page calls it: the title, or else the path.
  const Text& name() const { return header.empty() ? path : header; }
};

/// One file's entry, with what its note says.
struct BoardEntry {
  /// The first word of the entry line (up to a blank or tab), as the listing spells it.
  Text name;
  /// The word after the name when it is a number of bytes (digits, maybe grouped by
  /// commas); empty otherwise.
  Text size;
  /// The date as the listing writes it (without brackets around it), in the date column
  /// (the word after the size) or else at the end of the line; empty without one.
  Text date;
  /// date as the number of days since 01-01-1970 (a two-digit year below 80 in the
  /// 2000s); -1 without a date.
  long day = -1;
  /// date as YYYYMMDD; 0 without a date.
  long date_key = 0;
  /// The rest of the entry line: what is not its name, size or date.
  Text description;
  /// The lines of the entry's block under it that are not its note, without the blanks
  /// and the "|" in front.
  std::vector<Text> more;
  /// What the note says; empty and 0 for an entry without a note.
  Text uploader;
  int downloads = 0;
  /// Which listing (from 0, in the config's order) and where in it (from 0).
  int listing = 0;
  long order = 0;

  /// Empties every field, keeping the room they had.
  void Clear();
};

/// A note that the program cannot read.
struct NoteWarning {
  Text listing;
  long line = 0;
  Text note;
};

/// What a line of a listing that is no entry row is to the page.
enum class TextKind {
  /// The first heading before the first entry row: what the listing is called.
  kTitle,
  /// The first line of text after entry rows: it heads the rows after it.
  kHeading,
  /// Any other line of text, of the title's or the heading's part.
  kText,
};

/// What ReadListing tells as it reads.
struct ListingVisitor {
  /// Each entry row, in the listing's order.
  std::function<void(const BoardEntry&)> entry;
  /// Each line that is no entry row and holds a letter or a digit, blanks trimmed, other
  /// than a line of column headings ("Name  Size  Date  Description"), with its kind.
  /// When empty, the lines after the first entry row are not looked at for text.
  std::function<void(TextKind, std::string_view)> text;
  /// The notes the program cannot read go here, with their line numbers, when given.
  std::vector<NoteWarning>* warnings = nullptr;
};

/// Reads the config file (state.config_path) with the program's own directory list and
/// gives the listings it names, the way the posting walks them. Failures go to the trap.
std::vector<BoardListing> ReadBoardListings(RunState& state);

/// Reads the listing by the posting's own passes and tells the visitor of its entry rows
/// and its text, in the listing's order; gives its title (empty without one).
///
/// An entry row is an entry line (as the posting takes it) whose name holds a letter or a
/// digit and that carries a size after its name, or whose block ends in a note; any other
/// line is text (a rule of "=" or a blank line is neither). An entry's block and its note
/// are found as the posting finds them: the entry line, the lines under it that begin
/// with a blank, the last of them read as a note only when it begins as one. Failures go
/// to the trap; a listing that cannot be opened (access denied) raises 75 through
/// EndWith.
Text ReadListing(RunState& state, const BoardListing& listing, int listing_index,
                 const ListingVisitor& visitor);

/// The fields of an entry line: name, size, date and description.
void ReadEntryLine(std::string_view line, BoardEntry& entry);

/// Whether the line is one of column headings: two words or more, each a column's name
/// (NAME, FILE, FILENAME, SIZE, BYTES, DATE, DESCRIPTION, any case).
bool IsColumnHeadings(std::string_view line);

/// Days since 01-01-1970 of a date.
long DayNumber(int year, int month, int day);

}  // namespace vestra
