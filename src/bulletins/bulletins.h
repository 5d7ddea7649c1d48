#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/run_state.h"
#include "textio/text.h"

namespace vestra {

struct BulletinsOptions {
  /// NEWFILES holds the entries dated within this many days up to the run date.
  int days = 14;
  /// TOPFILES and UPLOADRS hold at most this many lines; 0 for as many as fit a caller's
  /// screen with the board's prompt under them (RankedLinesThatFit).
  int top = 0;
  /// The board's name as the host spells it (UTF-8, or code-page-437 bytes), for the
  /// bulletins' titles and the page's title and heading; empty for none.
  std::string name;
};

/// The longest board name: what a bulletin's title line holds.
constexpr size_t kLongestBoardName = 75;

/// The board's name in code page 437, from the name as the host spells it: UTF-8 whose
/// every character has a code-page-437 byte, or else the bytes themselves. Gives what is
/// wrong with it (empty, longer than kLongestBoardName, a control character, a character
/// without a byte), or an empty text when *name is set.
std::string BoardNameOf(std::string_view typed, Text* name);

/// The files a run writes into the output folder, in the order it writes them; the page's
/// data (files-1.js and as many more as the board needs, see file_page.h) comes before
/// files.html.
inline const std::vector<std::string> kBulletinFiles = {
    "TOPFILES.TXT", "TOPFILES.ANS", "NEWFILES.TXT", "NEWFILES.ANS",
    "UPLOADRS.TXT", "UPLOADRS.ANS", "files-1.js",   "files.html"};

/// What one run did.
struct BulletinsOutcome {
  /// 0, or the board's code of the failure that ended it.
  int status = 0;
  /// For standard error: a line for each note the program cannot read and, when the
  /// run failed, what failed. Each line begins with "vestra-bulletins: ".
  std::string messages;
  long listings = 0;
  long entries = 0;
};

/// Reads the listings config_path names (a board path, as VESTRA reads it) and writes
/// the bulletins and the page into output_folder (a board path; made when missing), each
/// file written beside its place and then renamed into it. Writes nothing else; the
/// listings are only read. The run date is platform.clock's; platform.display is not
/// used.
BulletinsOutcome RunBulletins(std::string_view config_path, std::string_view output_folder,
                              const BulletinsOptions& options, Platform platform);

}  // namespace vestra
