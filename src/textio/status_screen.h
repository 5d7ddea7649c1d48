#pragma once

#include <string_view>

#include "textio/screen.h"

namespace vestra {

/// The screen's map: where every status line of a run starts. The banner fills rows 1
/// to 14 and the stages then write over rows 16 to 24 as they go; nothing is redrawn, so
/// what a later line does not cover keeps what stood there.
///
///   row 16  loading the log; then the number of listings
///   row 17  the 500-record limit; then the number of summary lines
///   row 18  the transaction file being summarised
///   row 19  the line naming the log, under the banner, until the frames blank it
///   row 20  the record being summarised; then the listing and its pass
///   row 21  the summary slot being looked up; the trap's missing file
///   row 22  conflict
///   row 23  conflict; the trap's own messages
///   row 24  conflict
namespace status_map {

// The banner, then the log being read.
inline constexpr ScreenSpot kLogNamed{19, 5};

// Loading the log into the table.
inline constexpr ScreenSpot kLoading{16, 5};
inline constexpr ScreenSpot kRecordLimit{17, 5};

// Summarising the table into the work file.
inline constexpr ScreenSpot kRecordFrameBlanks[] = {{19, 1}, {20, 1}};
inline constexpr ScreenSpot kTransactionFile{18, 5};
inline constexpr ScreenSpot kRecordLabel{20, 5};
inline constexpr ScreenSpot kRecordTotal{20, 30};
inline constexpr ScreenSpot kRecord{20, 25};

// Posting the summary lines into the listings.
inline constexpr ScreenSpot kPostingFrameBlanks[] = {{16, 1}, {17, 1}, {19, 1}, {20, 1}};
inline constexpr ScreenSpot kSummarySlotLabel{21, 5};
inline constexpr ScreenSpot kListingLabel{20, 5};
inline constexpr ScreenSpot kPassLabel{20, 60};
inline constexpr ScreenSpot kListingCount{16, 5};
inline constexpr ScreenSpot kSummaryTotal{17, 5};
inline constexpr ScreenSpot kListing{20, 40};
inline constexpr ScreenSpot kPass{20, 65};
inline constexpr ScreenSpot kSummarySlot{21, 43};

// A listing's note and a summary line that both name an uploader.
inline constexpr ScreenSpot kConflict[] = {{22, 1}, {23, 1}, {24, 1}};

/// The error trap's: a missing file by name, and its other messages.
inline constexpr ScreenSpot kMissingFile{21, 1};
inline constexpr ScreenSpot kTrapMessage{23, 1};

}  // namespace status_map

/// What the stages of a run show on the screen; each call writes its line at the spot
/// the map gives it, exactly as the run has always drawn it.
class StatusScreen {
 public:
  explicit StatusScreen(Screen& screen) : screen_(screen) {}

  /// Clears the screen, writes the banner and names the transaction log on row 19.
  void ShowBanner(std::string_view transaction_path);

  /// The log is being loaded.
  void ShowLoading();
  /// Loading stopped at the record limit.
  void ShowRecordLimit(int limit);

  /// Blanks the banner's line about the log, names the log and frames the record count.
  void ShowRecordFrame(std::string_view transaction_path, int record_total);
  /// The record being summarised, into the frame.
  void ShowRecord(int record);

  /// Blanks the earlier status lines and frames the posting's: the labels of the summary
  /// slot, the listing and the pass, and the number of listings.
  void ShowPostingFrame(int listing_count);
  void ShowSummaryTotal(int summary_total);
  /// The listing being posted, followed by ",".
  void ShowListing(std::string_view listing_path);
  void ShowPass(int pass_number);
  void ShowSummarySlot(int summary_slot);

  /// Both the listing's note and a summary line name an uploader.
  void ShowConflict();

 private:
  Screen& screen_;
};

}  // namespace vestra
