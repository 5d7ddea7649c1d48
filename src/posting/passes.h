#pragma once

#include <string_view>

#include "posting/summary_index.h"
#include "run/run_state.h"
#include "textio/text.h"

namespace vestra {

/// Where the reading of one listing stands from one pass to the next.
struct ListingReader {
  /// The listing's first entry line has been read; the lines before it are its header.
  bool entry_seen = false;
  /// A bar run that the last pass had no room for goes on in the next.
  bool in_bar_run = false;
};

/// The most lines a pass may hold, so that the note lines its summaries may insert
/// (at most one each) still fit in the line buffer.
int PassLimit(int summary_total);

/// Reads the next pass of the listing open on the listing channel and sets line_count:
/// 100 kept lines, more while a bar run or the entry at the 100th line goes on, fewer at
/// the listing's end or when the buffer has no room for more. The lines after the header
/// that it does not keep take no slot and count toward no limit: line_origin and
/// skipped_after hold where they stand, with where each kept line does. Gives the
/// summary lines whose keys stand in the pass. Only when there are some does line_buffer
/// hold the pass's lines: a pass that can find nothing is written from the listing alone.
/// With PassTexts::kAlways every pass holds them, for a reader that looks at every entry.
enum class PassTexts { kWhenCandidates, kAlways };
PassCandidates ReadPass(RunState& state, ListingReader& reader, const SummaryIndex& index,
                        PassTexts texts = PassTexts::kWhenCandidates);

/// Looks the candidates up in the pass; for each find writes the posting record (unless
/// the run log is off), marks the summary line with "*" and annotates the entry. Row 21
/// shows a summary slot's number before it is looked up and the last slot's at the end
/// of the pass, which leaves the screen as showing every number in turn would: the
/// numbers grow, so each covers those before it.
void PostPass(RunState& state, const PassCandidates& candidates, std::string_view listing_path);

/// The copy of a listing: "$vestra" and a backslash put in front of the name, after the
/// last "\" or "/" of the path (c:\pcb\gen\dir1 gives c:\pcb\gen\$vestra\dir1).
struct OutputListing {
  Text directory;  // the folder to make beside the listing
  Text path;
};
OutputListing OutputListingOf(std::string_view listing_path);

/// Writes the pass to the listing's copy under $vestra: on pass 1 the copy is made
/// afresh from the listing's header, later passes are appended. The lines the pass did
/// not keep go in their places, each run of them just before the kept line after it (a
/// note inserted under a line stands before them), the rest at the end. output is
/// OutputListingOf(listing_path), taken once for the listing.
void WritePass(RunState& state, std::string_view listing_path, const OutputListing& output,
               int pass_number);

}  // namespace vestra
