#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bulletins/board_reading.h"
#include "bulletins/rankings.h"

namespace vestra {

/// The widest line of a bulletin, its frame included: a caller's 80-column screen
/// without the wrap of the last column.
constexpr int kBulletinWidth = 79;

/// The rows of a caller's screen.
constexpr int kScreenRows = 25;

/// The most ranked lines a TOPFILES or UPLOADRS bulletin holds so that it and the board's
/// prompt line, which the board writes under it, fit a caller's screen: the frame takes
/// six lines (its edges, the title, the column heads and the rules around them), a
/// board's name one more. Beyond that the title would scroll off before it is read.
int RankedLinesThatFit(std::string_view board_name);

/// A bulletin in its two forms: plain code-page-437 text, and the same text with ANSI
/// colour escapes. Each line ends with CR LF.
struct Bulletin {
  std::string plain;
  std::string ansi;
};

/// What a Listing column calls each listing, by listing index, in at most width
/// characters (0: any number): its title, or else the end of its path, as many whole
/// folders as fit. Where two listings would read the same, each of them reads as its
/// number in the config after a "#", then as much of that as fits, so that no two
/// listings of one board read the same.
std::vector<Text> ListingLabels(const std::vector<BoardListing>& listings, size_t width);

/// Each bulletin's title is one line, or two under a board's name (board_name, code page
/// 437, not empty): the name first.
///
/// TOPFILES: rank, name, downloads, uploader, listing and description of the most
/// downloaded files.
Bulletin TopFilesBulletin(const std::vector<BoardEntry>& files, int top,
                          const std::vector<BoardListing>& listings,
                          std::string_view board_name = {});
/// NEWFILES: the files of the last days, newest first, each date as MM-DD-YY. today is
/// the run date.
Bulletin NewFilesBulletin(const std::vector<BoardEntry>& files, int days, const ClockReading& today,
                          const std::vector<BoardListing>& listings,
                          std::string_view board_name = {});
/// UPLOADRS: the uploaders by the downloads of their files.
Bulletin UploadersBulletin(const std::vector<UploaderRank>& uploaders, int top,
                           std::string_view board_name = {});

}  // namespace vestra
