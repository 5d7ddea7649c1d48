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
  /// The first header line that holds a letter or a digit, blanks trimmed; empty when
  /// the listing has none.
  Text header;
  /// What the bulletins and the page call it: the header line, or else the path.
  const Text& name() const { return header.empty() ? path : header; }
};

/// One file's entry, with what its note says.
struct BoardEntry {
  /// The first word of the entry line, as the listing spells it.
  Text name;
  /// The word after the name when it is a number of bytes; empty otherwise.
  Text size;
  /// The first MM-DD-YY after the name; empty without one.
  Text date;
  /// date as the number of days since 01-01-1970 (YY below 80 in the 2000s); -1
  /// without a date.
  long day = -1;
  /// The rest of the entry line after the date (or the size, or the name).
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
};

/// A note that the program cannot read.
struct NoteWarning {
  Text listing;
  long line = 0;
  Text note;
};

/// Reads the config file (state.config_path) with the program's own directory list and
/// gives the listings it names, the way the posting walks them, each with its header.
/// Failures go to the trap.
std::vector<BoardListing> ReadBoardListings(RunState& state);

/// Reads the listing by the posting's own passes and calls each for every entry, in the
/// listing's order. An entry and its note are found as the posting finds them: an entry
/// line, its block, the block's last line read through its "U/L" and "D/L". An entry line
/// whose name holds no letter or digit (a rule of "=") is no file's and is passed over. The notes
/// the program cannot read are added to warnings, with their line numbers. Failures go
/// to the trap; a listing that cannot be opened (access denied) raises 75 through
/// EndWith.
void ForEachEntry(RunState& state, const BoardListing& listing, int listing_index,
                  const std::function<void(const BoardEntry&)>& each,
                  std::vector<NoteWarning>* warnings);

/// The fields of an entry line: name, size, date and description.
void ReadEntryLine(std::string_view line, BoardEntry& entry);

/// Days since 01-01-1970 of a date; MM-DD-YY with YY below 80 in the 2000s.
long DayNumber(int year, int month, int day);

}  // namespace vestra
