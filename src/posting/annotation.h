#pragma once

#include <optional>
#include <string_view>

#include "run/run_state.h"
#include "textio/text.h"

namespace vestra {

/// Every note line the program writes begins with 31 blanks, "|" in column 32 and a
/// blank.
inline constexpr std::string_view kNotePrefix = "                               | ";

/// A conflict record of VESTRA.ERR begins with this, then the date and time.
inline constexpr std::string_view kDupeRecordStart = "Dupe error on ";

/// What one summary line does to an entry's note.
struct NoteChange {
  enum class Action { kNothing, kInsert, kRewrite, kConflict };
  Action action = Action::kNothing;
  /// For an insert the text after the note prefix; for a rewrite the whole new line.
  Text text;
};

/// Whether a block's last line is a note: its text, after its leading blanks, a "|" and
/// the blanks after it, begins with "U/L" or "D/L". Any other line is a description line,
/// whatever it says further on.
bool BeginsAsNote(std::string_view line);

/// Decides what the summary line does to an entry whose block ends in note_line, or
/// whose entry line stands alone (no note line; nullopt). Reads the summary and the note
/// only through their "U/L" and "D/L"; a note line only when it BeginsAsNote.
NoteChange PlanNote(std::string_view summary, std::optional<std::string_view> note_line);

/// Writes what summary_slot's summary line says into the entry at entry_slot of the
/// pass: inserts a note line under the entry, rewrites its note, or, when both name an
/// uploader, leaves the entry alone and reports the conflict on rows 22 to 24 and in
/// vestra.err. The entry's block is the entry line and the lines under it that begin with
/// a blank, up to the first line that does not or that follows lines the pass did not
/// keep (line_origin's skipped_before); its last line holds the note. line_count grows by
/// one when a line is inserted.
void AnnotateEntry(RunState& state, int entry_slot, int summary_slot, int& line_count,
                   std::string_view listing_path);

/// What a note line says, read as the posting reads it: through its first "U/L" and "D/L",
/// when it BeginsAsNote.
struct NoteReading {
  /// The line begins as a note: it is the entry's note. Any other line is a description
  /// line, and its entry has no note.
  bool note = false;
  /// The uploader after "U/L" and its " - ", up to the comma after it or the "D/L"; empty
  /// when the note names none.
  Text uploader;
  /// The count after "D/L", as a rewrite would add to it; 0 without a "D/L".
  int16_t downloads = 0;
  /// False when the note holds a "U/L" that names nobody, or a "D/L" whose count is not a
  /// number: the posting would read such a note as it stands, but what it says is unclear.
  bool readable = true;
};
NoteReading ReadNote(std::string_view note_line);

/// The last slot of the block of the entry at entry_slot: the entry line and the lines
/// under it that begin with a blank, up to the first line that does not or that follows
/// lines the pass did not keep. Its last line, when it is not the entry, holds the note.
int BlockLastSlot(const RunState& state, int entry_slot, int line_count);

/// Puts the note prefix and text into slot after + 1, moving the lines below it down
/// by one. A pass that has no slot left raises 9.
void InsertNoteLine(RunState& state, int after, std::string_view text, int& line_count);

}  // namespace vestra
