#pragma once

#include <string>
#include <vector>

#include "bulletins/board_reading.h"
#include "bulletins/bulletin_text.h"
#include "host/clock.h"

namespace vestra {

/// files.html, written a piece at a time into out (which the caller empties as it likes):
/// one self-contained HTML5 page in UTF-8, the top files first, then a table per
/// listing: its title, then its parts, each a heading, its lines of text and a table of
/// the entry rows under them. Its few lines of script add the search box, whose text stands in the
/// address's fragment (#q=TEXT), and sortable columns; without script the page is the
/// whole list in the listings' order.
class FilePage {
 public:
  explicit FilePage(std::string& out) : out_(out) {}

  void Begin(const ClockReading& today, const std::vector<BoardEntry>& top_files,
             const std::vector<BoardListing>& listings);
  void BeginListing(int listing_index, const Text& name);
  /// A line of the listing that is no entry row (the title is the listing's name, and
  /// not shown again).
  void Line(TextKind kind, std::string_view text);
  void Entry(const BoardEntry& entry);
  void EndListing();
  void End();

 private:
  void OpenPart();
  void ClosePart();
  void OpenTable();
  void CloseTable();

  std::string& out_;
  long rows_ = 0;
  bool part_open_ = false;
  bool table_open_ = false;
};

/// Code-page-437 text as HTML in UTF-8: each byte its glyph, "&", "<", ">", and quotes
/// as references.
std::string HtmlText(std::string_view cp437);

}  // namespace vestra
