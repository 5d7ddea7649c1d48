/*
 * Draws the run's status lines as text at fixed places on a character screen. The methods move the
 * cursor to spots from status_map and write from there, so all they share is the screen's cells
 * and cursor. The banner has to come first, because it clears everything. The two frames blank
 * older rows and lay down labels, and later calls fill in values such as the record or pass
 * number, so a frame must be drawn before its values.
 */
#include "textio/status_screen.h"

#include <iterator>

#include "textio/text.h"

namespace vestra {

namespace {

// The box is drawn in code page 437: 201 205 187 / 186 / 200 205 188.
#define VESTRA_HORIZONTALS                                                                   \
  "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD" \
  "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"

// The blank after \xBA also ends the hex escape: a digit directly behind it would be read as part
// of the byte.
constexpr const char* kBanner[] = {
    "            \xC9" VESTRA_HORIZONTALS "\xBB",
    "            \xBA                V E S T R A                 \xBA",
    "            \xBA 7/8/89        FOR PCB 14           Ver .91 \xBA",
    "            \xBA   Posts transfer counts to your file dirs  \xBA",
    "            \xC8" VESTRA_HORIZONTALS "\xBC",
    "",
    "  This program will extract UP/DOWNload statistics from your UP/DOWN",
    "  log and posts them to your file descriptions. Your list of dirs",
    "  to be updated must be placed in the first command line parameter",
    "  and the file transaction log must be the second parameter.",
    "  The updated dirs will be written to a dir named $VESTRA that is",
    "  created under the dir named in the config file. ie. if you named",
    "  c:\\pcb\\gen\\dir1 in the config, then the update will be written to",
    "  c:\\pcb\\gen\\$vestra\\dir1",
};

#undef VESTRA_HORIZONTALS

constexpr const char* kConflictLines[] = {
    "Error, dir file has an U/L but Download.txt also has an U/L",
    "That would be two U/L ers which is not possible.",
    "See error file VESTRA.ERR for details",
};
// ShowConflict uses one index for both arrays, so a line without a spot must not compile.
static_assert(std::size(kConflictLines) == std::size(status_map::kConflict));

// How much of each earlier row a frame blanks out.
constexpr size_t kRecordFrameBlanks = 57;
// Widths pair by index with rows 16, 17, 19 and 20. The loading line, for example, takes columns 5
// to 52 of row 16, within the 56 blanked.
constexpr size_t kPostingFrameBlanks[] = {56, 68, 68, 68};
static_assert(std::size(kPostingFrameBlanks) == std::size(status_map::kPostingFrameBlanks));

}  // namespace

void StatusScreen::ShowBanner(std::string_view transaction_path) {
  screen_.ClearScreen();
  for (const char* line : kBanner) screen_.WriteLine(line);
  screen_.MoveCursor(status_map::kLogNamed);
  screen_.WriteText("Currently processing transaction file - ");
  // The path starts in column 45; one longer than the 36 columns left moves whole to row 20, which
  // both frames blank too.
  screen_.WriteLine(transaction_path);
}

void StatusScreen::ShowLoading() {
  screen_.MoveCursor(status_map::kLoading);
  screen_.WriteLine("Loading Up/Download transaction file into memory");
}

void StatusScreen::ShowRecordLimit(int limit) {
  screen_.MoveCursor(status_map::kRecordLimit);
  screen_.WriteText("Records loaded from transaction file = ");
  screen_.WriteNumber(limit, true);
}

void StatusScreen::ShowRecordFrame(std::string_view transaction_path, int record_total) {
  for (ScreenSpot spot : status_map::kRecordFrameBlanks) {
    screen_.MoveCursor(spot);
    screen_.WriteLine(Text(kRecordFrameBlanks, ' '));
  }
  screen_.MoveCursor(status_map::kTransactionFile);
  screen_.WriteText("Current transaction file - ");
  screen_.WriteText(transaction_path);
  // Covers what a longer path may have left behind this one. After a path of more than 31
  // characters the blanks no longer fit and fall on row 19, already blank.
  screen_.WriteLine(Text(18, ' '));
  screen_.MoveCursor(status_map::kRecordLabel);
  screen_.WriteText("Processing record # ");
  screen_.MoveCursor(status_map::kRecordTotal);
  screen_.WriteText("of ");
  screen_.WriteNumber(record_total, false);
  screen_.WriteLine(" total");
}

void StatusScreen::ShowRecord(int record) {
  screen_.MoveCursor(status_map::kRecord);
  // Record 500 fills columns 25 to 29 with its sign position and trailing blank, just short of the
  // "of" in column 30.
  screen_.WriteNumber(record, false);
}

void StatusScreen::ShowPostingFrame(int listing_count) {
  for (size_t i = 0; i < std::size(kPostingFrameBlanks); ++i) {
    screen_.MoveCursor(status_map::kPostingFrameBlanks[i]);
    screen_.WriteLine(Text(kPostingFrameBlanks[i], ' '));
  }
  screen_.MoveCursor(status_map::kSummarySlotLabel);
  // The padding makes one item of 68 characters, columns 5 to 72, which clears old text on row 21
  // without a separate blanking step.
  screen_.WriteLine("Checking transaction file, record #" + Text(33, ' '));
  screen_.MoveCursor(status_map::kListingLabel);
  screen_.WriteLine("Currently processing directory - ");
  screen_.MoveCursor(status_map::kPassLabel);
  screen_.WriteLine("Pass ");
  screen_.MoveCursor(status_map::kListingCount);
  screen_.WriteText("Total number of directories to process =");
  // The number's sign position supplies the blank after "=".
  screen_.WriteNumber(listing_count, true);
}

// Belongs after ShowPostingFrame, which blanks row 17.
void StatusScreen::ShowSummaryTotal(int summary_total) {
  screen_.MoveCursor(status_map::kSummaryTotal);
  screen_.WriteText("Total number of UP/DOWNload transactions to process = ");
  screen_.WriteNumber(summary_total, true);
}

void StatusScreen::ShowListing(std::string_view listing_path) {
  screen_.MoveCursor(status_map::kListing);
  screen_.WriteText(listing_path);
  // A path of up to 19 characters and its comma end by column 59, before the pass label in column
  // 60.
  screen_.WriteLine(",");
}

void StatusScreen::ShowPass(int pass_number) {
  screen_.MoveCursor(status_map::kPass);
  screen_.WriteNumber(pass_number, true);
}

void StatusScreen::ShowSummarySlot(int summary_slot) {
  screen_.MoveCursor(status_map::kSummarySlot);
  screen_.WriteNumber(summary_slot, true);
}

void StatusScreen::ShowConflict() {
  for (size_t i = 0; i < std::size(kConflictLines); ++i) {
    screen_.MoveCursor(status_map::kConflict[i]);
    // No line end here: on row 24 it would scroll rows 1 to 24 up and leave every label a row
    // above its spot.
    screen_.WriteText(kConflictLines[i]);
  }
}

}  // namespace vestra
