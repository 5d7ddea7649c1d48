#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bulletins/board_reading.h"
#include "bulletins/bulletin_text.h"
#include "host/clock.h"

namespace vestra {

/// What the page shows before its list of every file: all of it known after the first
/// reading of the listings.
struct PageHead {
  ClockReading today;
  /// The board's name in code page 437; empty for none.
  Text board_name;
  std::vector<BoardEntry> top_files;
  std::vector<BoardEntry> new_files;
  int days = 14;
  std::vector<BoardListing> listings;
  /// The entry rows of each listing, by listing index.
  std::vector<long> entry_counts;
  /// The files of the page's data, in their order.
  std::vector<std::string> data_parts;
};

/// files.html: one HTML5 page in UTF-8 that opens from a file as well as from a web
/// server, with the data of every entry beside it in files-1.js, files-2.js and so on
/// (PageData), which it loads after itself: the first part by a script element of the
/// page, the others (as many as the list of files' data-parts says) by its script once
/// the first is in.
///
/// Read as plain HTML (scripts off, or a text browser) it is the top files, the new files
/// and the listings with their entry counts, each a section of its own. Its script loads
/// the data after the page is on the screen and turns it into one list of every listing
/// (never drawn whole as HTML: a large board would be a page no browser opens at once)
/// that draws only the rows in view, searches as one types (the search stands in the
/// address as #q=TEXT) and sorts each table by a column.
void WriteFilePage(std::string& out, const PageHead& head);

/// The name of the page's data file number (from 1), beside the page.
std::string PageDataPartName(int number);

/// The number of the page's data file that name is, as PageDataPartName spells it; 0 for
/// a name that is none.
int PageDataPartNumber(std::string_view name);

/// The size of a part of the page's data: the browser reads each part on a thread of its
/// own while the page is on the screen, so a large board's data is in sooner in parts.
inline constexpr size_t kPageDataPart = 1 << 20;

/// The size of the first part: small, so that it is in long before the others and the
/// page draws the first screen of the list from it while they come.
inline constexpr size_t kPageDataFirstPart = 64 * 1024;

/// A part of the page's data, written a piece at a time into a buffer of its own that the
/// caller takes (bytes) and empties (Clear) as it likes: one call of the page's vestraPart
/// with lines of the listings as one text, one line an item: a listing's start ("\tL"), a
/// heading ("\tH" and its text), a line of text ("\tT" and its text) or an entry row (see
/// Entry). The parts joined are the board.
///
/// Each byte of a listing's text is written as its glyph in UTF-8, with "`", "\\" and "$"
/// escaped for the template literal the data stands in, by one table straight into the
/// buffer: no glyph is a tab, a line end or a form feed, which the data keeps for itself.
class PageData {
 public:
  void Begin();
  void BeginListing();
  /// A line of the listing that is no entry row (the title is the listing's name, and
  /// not written again).
  void Line(TextKind kind, std::string_view text);
  void Entry(const BoardEntry& entry);
  void End();

  /// What was written since the last Clear.
  std::string_view bytes() const { return {buffer_.data(), used_}; }
  size_t size() const { return used_; }
  void Clear() { used_ = 0; }

 private:
  // Room for most more bytes at the end of what is written; the bytes written there are
  // kept by Used.
  char* Room(size_t most);
  void Used(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }
  void Put(std::string_view bytes);

  // Every byte of buffer_ is writable; used_ of them are the data.
  std::string buffer_;
  size_t used_ = 0;
};

/// Code-page-437 text as HTML in UTF-8, appended to out: each byte its glyph, "&", "<",
/// ">", and quotes as references.
void AppendHtml(std::string& out, std::string_view cp437);

/// Code-page-437 text as HTML in UTF-8.
std::string HtmlText(std::string_view cp437);

}  // namespace vestra
