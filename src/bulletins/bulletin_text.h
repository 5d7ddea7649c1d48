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

/// A bulletin in its two forms: plain code-page-437 text, and the same text with ANSI
/// colour escapes. Each line ends with CR LF.
struct Bulletin {
  std::string plain;
  std::string ansi;
};

/// The names the board knows the listings by, by listing index.
using ListingNames = std::vector<Text>;

/// TOPFILES: rank, name, downloads, uploader, listing and description of the most
/// downloaded files.
Bulletin TopFilesBulletin(const std::vector<BoardEntry>& files, int top,
                          const ListingNames& listings);
/// NEWFILES: the files of the last days, newest first. today is the run date.
Bulletin NewFilesBulletin(const std::vector<BoardEntry>& files, int days, const ClockReading& today,
                          const ListingNames& listings);
/// UPLOADRS: the uploaders by the downloads of their files.
Bulletin UploadersBulletin(const std::vector<UploaderRank>& uploaders, int top);

}  // namespace vestra
