#include "bulletins/file_page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "bulletins/page_script.h"
#if defined(__SSE2__) && !defined(VESTRA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif
#include "host/cp437.h"

namespace vestra {

namespace {

/// Each byte's glyph in UTF-8, made once: the data is written byte by byte.
struct GlyphTable {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<unsigned char, 256> size{};

  GlyphTable() {
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t glyph = Cp437Glyph(static_cast<unsigned char>(byte));
      auto& out = bytes[static_cast<size_t>(byte)];
      unsigned char& n = size[static_cast<size_t>(byte)];
      if (glyph < 0x80) {
        out[0] = static_cast<char>(glyph);
        n = 1;
      } else if (glyph < 0x800) {
        out[0] = static_cast<char>(0xC0 | (glyph >> 6));
        out[1] = static_cast<char>(0x80 | (glyph & 0x3F));
        n = 2;
      } else {
        out[0] = static_cast<char>(0xE0 | (glyph >> 12));
        out[1] = static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (glyph & 0x3F));
        n = 3;
      }
    }
  }
};

const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

// Each byte as the page's data writes it: its glyph in UTF-8, or the byte after a
// backslash where the template literal the data stands in would read it ("`", "\\",
// "$"). Four bytes an entry, so that one copy of four writes any of them.
struct DataGlyphTable {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<unsigned char, 256> size{};

  DataGlyphTable() {
    const GlyphTable& glyphs = Glyphs();
    for (size_t byte = 0; byte < 256; ++byte) {
      if (byte == '`' || byte == '\\' || byte == '$') {
        bytes[byte] = {'\\', static_cast<char>(byte), 0, 0};
        size[byte] = 2;
      } else if (byte >= 32 && byte < 127) {
        bytes[byte] = {static_cast<char>(byte), 0, 0, 0};
        size[byte] = 1;
      } else {
        for (size_t i = 0; i < 3; ++i) bytes[byte][i] = glyphs.bytes[byte][i];
        size[byte] = glyphs.size[byte];
      }
    }
  }
};

const DataGlyphTable kDataGlyphs;

// The most bytes a text of size bytes takes in the data, with the room the copies of
// sixteen bytes at a time need beyond it.
constexpr size_t DataRoom(size_t size) { return 3 * size + 16; }

#if defined(__SSE2__) && !defined(VESTRA_PORTABLE_SCAN)
constexpr bool kWide = true;
#else
constexpr bool kWide = false;
#endif

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

// The top bit of each byte of the word that is zero, exactly (no borrow between bytes).
constexpr uint64_t ZeroBytes(uint64_t word) { return ~(((word & kLow7) + kLow7) | word) & kHighs; }

// The top bit of each byte of the word that the data does not write as it is: any but
// printable ASCII other than "`", "\\" and "$".
constexpr uint64_t SpecialBytes(uint64_t word) {
  const uint64_t below_blank = ~((word & kLow7) + kOnes * (0x80 - 0x20)) & kHighs;
  return (word & kHighs) | below_blank | ZeroBytes(word ^ (kOnes * 0x7F)) |
         ZeroBytes(word ^ (kOnes * '`')) | ZeroBytes(word ^ (kOnes * '\\')) |
         ZeroBytes(word ^ (kOnes * '$'));
}

void WriteByte(char*& out, unsigned char byte) {
  std::memcpy(out, kDataGlyphs.bytes[byte].data(), 4);
  out += kDataGlyphs.size[byte];
}

// How many of the bytes at the start of at (at least 8 of them there) the data writes as
// they are, 8 or 16 at a time; stops at the first special byte or before.
size_t PlainRun(const char* at, size_t left) {
#if defined(__SSE2__) && !defined(VESTRA_PORTABLE_SCAN)
  if (left >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Bytes from 128 up are below the blank as signed bytes.
    __m128i special = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('`')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('$')));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    return mask == 0 ? 16 : static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  (void)left;
  uint64_t word;
  std::memcpy(&word, at, 8);
  const uint64_t special = SpecialBytes(word);
  if (special == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(special)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(special)) / 8;
  }
}

// The text as the data writes it, at out (room for DataRoom of its size); gives the end of
// what it wrote. Most of a listing's text is plain ASCII, copied many bytes at a time up
// to the next byte that the table writes; the last bytes of less than eight go through
// the table.
char* WriteDataText(char* out, std::string_view cp437) {
  const char* at = cp437.data();
  const char* const end = at + cp437.size();
  while (end - at >= 8) {
    const auto left = static_cast<size_t>(end - at);
    const size_t width = kWide && left >= 16 ? 16 : 8;
    const size_t plain = PlainRun(at, left);
    std::memcpy(out, at, width == 16 ? 16 : 8);
    out += plain;
    at += plain;
    if (plain < width) WriteByte(out, static_cast<unsigned char>(*at++));
  }
  while (at < end) WriteByte(out, static_cast<unsigned char>(*at++));
  return out;
}

// A number of at most 20 digits, at out.
char* WriteNumber(char* out, long value) { return std::to_chars(out, out + 24, value).ptr; }

void AppendGlyph(std::string& out, unsigned char byte) {
  const GlyphTable& glyphs = Glyphs();
  out.append(glyphs.bytes[byte].data(), glyphs.size[byte]);
}

void AppendNumber(std::string& out, long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

void AppendTwoDigits(std::string& out, long value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

void AppendDate(std::string& out, const ClockReading& day) {
  AppendTwoDigits(out, day.month);
  out += '-';
  AppendTwoDigits(out, day.day);
  out += '-';
  AppendNumber(out, day.year);
}

// Whether the date reads as MM-DD-YY of its own key, as the script reads it back; the key
// is then left out of the data.
bool KeyFollowsFromDate(const BoardEntry& entry) {
  const Text& date = entry.date;
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return false;
  for (size_t at : {0, 1, 3, 4, 6, 7}) {
    if (date[at] < '0' || date[at] > '9') return false;
  }
  const auto two = [&](size_t at) { return (date[at] - '0') * 10 + (date[at + 1] - '0'); };
  const long year = two(6) < 80 ? 2000 + two(6) : 1900 + two(6);
  return entry.date_key == year * 10000 + two(0) * 100 + two(3);
}

void AppendDescription(std::string& out, const BoardEntry& entry) {
  AppendHtml(out, entry.description);
  for (const Text& more : entry.more) {
    out += "<br>";
    AppendHtml(out, more);
  }
}

void AppendListingLink(std::string& out, const std::vector<Text>& labels, int listing) {
  // The listing's label, which no other listing of the board shares, links to its line
  // in the list of listings (and, with the script, to its place in the list of files).
  if (listing < 0 || static_cast<size_t>(listing) >= labels.size()) return;
  out += "<a href=\"#listing";
  AppendNumber(out, listing + 1);
  out += "\">";
  AppendHtml(out, labels[static_cast<size_t>(listing)]);
  out += "</a>";
}

// A bulletin's row: the cells of a file the top files and the new files share.
void AppendFileCells(std::string& out, const BoardEntry& file, const std::vector<Text>& labels) {
  out += "<td class=\"name\">";
  AppendHtml(out, file.name);
  out += "</td><td class=\"n dl\">";
  AppendNumber(out, file.downloads);
  out += "</td><td class=\"up\">";
  AppendHtml(out, file.uploader);
  out += "</td><td class=\"listing\">";
  AppendListingLink(out, labels, file.listing);
  out += "</td><td class=\"desc\">";
  AppendDescription(out, file);
  out += "</td></tr>\n";
}

// The page's HTML, written whole into out.
class FilePage {
 public:
  explicit FilePage(std::string& out) : out_(out) {}
  void Write(const PageHead& head);

 private:
  void TopFiles(const PageHead& head, const std::vector<Text>& labels);
  void NewFiles(const PageHead& head, const std::vector<Text>& labels);
  void Listings(const PageHead& head);

  std::string& out_;
};

}  // namespace

void AppendHtml(std::string& out, std::string_view cp437) {
  for (char c : cp437) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        AppendGlyph(out, static_cast<unsigned char>(c));
    }
  }
}

std::string HtmlText(std::string_view cp437) {
  std::string html;
  html.reserve(cp437.size());
  AppendHtml(html, cp437);
  return html;
}

void WriteFilePage(std::string& out, const PageHead& head) {
  FilePage page(out);
  page.Write(head);
}

void FilePage::Write(const PageHead& head) {
  const std::vector<Text> labels = ListingLabels(head.listings, 0);
  out_ +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  if (!head.board_name.empty()) {
    AppendHtml(out_, head.board_name);
    out_ += ": ";
  }
  out_ += "Files</title>\n<style>";
  out_ += kPageStyle;
  out_ += "</style>\n</head>\n<body>\n<header>\n<h1>";
  AppendHtml(out_, head.board_name.empty() ? Text("Files") : head.board_name);
  out_ += "</h1>\n<p>";
  if (!head.board_name.empty()) out_ += "Files as of ";
  if (head.board_name.empty()) out_ += "As of ";
  AppendDate(out_, head.today);
  long entries = 0;
  for (long count : head.entry_counts) entries += count;
  out_ += ": ";
  AppendNumber(out_, entries);
  out_ += entries == 1 ? " file in " : " files in ";
  AppendNumber(out_, static_cast<long>(head.listings.size()));
  out_ += head.listings.size() == 1 ? " listing.</p>\n" : " listings.</p>\n";
  out_ +=
      "<p id=\"search\" hidden><label for=\"q\">Search</label> "
      "<input type=\"search\" id=\"q\" autocomplete=\"off\"> <output id=\"found\" "
      "for=\"q\"></output></p>\n</header>\n<main>\n";
  TopFiles(head, labels);
  NewFiles(head, labels);
  Listings(head);
  out_ += "<section id=\"files\" data-parts=\"";
  AppendNumber(out_, static_cast<long>(head.data_parts.size()));
  out_ +=
      "\" hidden>\n<h2>All files</h2>\n<div id=\"bar\" role=\"row\">"
      "<button type=\"button\" data-k=\"0\">Name</button>"
      "<button type=\"button\" class=\"n\" data-k=\"3\">Size</button>"
      "<button type=\"button\" data-k=\"4\">Date</button>"
      "<button type=\"button\" data-k=\"2\">Description</button>"
      "<button type=\"button\" data-k=\"1\">Uploader</button>"
      "<button type=\"button\" class=\"n\" data-k=\"6\">Downloads</button></div>\n"
      "<div id=\"rows\"></div>\n</section>\n<noscript><p>The list of every file, with its "
      "search, needs the page's script.</p></noscript>\n</main>\n<script>";
  out_ += kPageScript;
  out_ += "</script>\n";
  // The first part alone: the script loads the others once it has drawn from it.
  if (!head.data_parts.empty()) {
    out_ += "<script src=\"";
    out_ += head.data_parts.front();
    out_ += "\" defer></script>\n";
  }
  out_ += "</body>\n</html>\n";
}

void FilePage::TopFiles(const PageHead& head, const std::vector<Text>& labels) {
  out_ +=
      "<section id=\"top\">\n<h2>Most downloaded</h2>\n<div class=\"wrap\">\n"
      "<table class=\"files\">\n<thead><tr><th class=\"n\">#</th><th>Name</th>"
      "<th class=\"n\">Downloads</th><th>Uploader</th><th>Listing</th><th>Description</th>"
      "</tr></thead>\n<tbody>\n";
  int rank = 0;
  for (const BoardEntry& file : head.top_files) {
    out_ += "<tr><td class=\"n\">";
    AppendNumber(out_, ++rank);
    out_ += "</td>";
    AppendFileCells(out_, file, labels);
  }
  out_ += "</tbody>\n</table>\n</div>\n";
  if (head.top_files.empty()) out_ += "<p>No file has been downloaded yet.</p>\n";
  out_ += "</section>\n";
}

void FilePage::NewFiles(const PageHead& head, const std::vector<Text>& labels) {
  out_ += "<section id=\"new\">\n<h2>New files of the last ";
  AppendNumber(out_, head.days);
  out_ += head.days == 1 ? " day</h2>\n" : " days</h2>\n";
  if (head.new_files.empty()) {
    out_ += "<p>No new files.</p>\n</section>\n";
    return;
  }
  out_ +=
      "<div class=\"wrap\">\n<table class=\"files\">\n<thead><tr><th>Date</th><th>Name</th>"
      "<th class=\"n\">Downloads</th><th>Uploader</th><th>Listing</th><th>Description</th>"
      "</tr></thead>\n<tbody>\n";
  for (const BoardEntry& file : head.new_files) {
    out_ += "<tr><td class=\"date\">";
    AppendHtml(out_, file.date);
    out_ += "</td>";
    AppendFileCells(out_, file, labels);
  }
  out_ += "</tbody>\n</table>\n</div>\n</section>\n";
}

void FilePage::Listings(const PageHead& head) {
  out_ += "<section id=\"listings\">\n<h2>Listings</h2>\n<ol>\n";
  for (size_t i = 0; i < head.listings.size(); ++i) {
    const long count = i < head.entry_counts.size() ? head.entry_counts[i] : 0;
    out_ += "<li id=\"listing";
    AppendNumber(out_, static_cast<long>(i + 1));
    out_ += "\" data-n=\"";
    AppendNumber(out_, count);
    out_ += "\"><a href=\"#listing";
    AppendNumber(out_, static_cast<long>(i + 1));
    out_ += "\">";
    AppendHtml(out_, head.listings[i].name());
    out_ += "</a>: ";
    AppendNumber(out_, count);
    out_ += count == 1 ? " file</li>\n" : " files</li>\n";
  }
  out_ += "</ol>\n</section>\n";
}

std::string PageDataPartName(int number) { return "files-" + std::to_string(number) + ".js"; }

int PageDataPartNumber(std::string_view name) {
  constexpr std::string_view kBefore = "files-";
  constexpr std::string_view kAfter = ".js";
  if (name.size() <= kBefore.size() + kAfter.size() || !name.starts_with(kBefore) ||
      !name.ends_with(kAfter)) {
    return 0;
  }
  const std::string_view digits = name.substr(kBefore.size(), name.size() - 9);
  // No leading zero, and no more digits than a part's number can have.
  if (digits.front() == '0' || digits.size() > 9) return 0;
  int number = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  return number;
}

char* PageData::Room(size_t most) {
  if (used_ + most > buffer_.size()) buffer_.resize(std::max(buffer_.size() * 2, used_ + most));
  return buffer_.data() + used_;
}

void PageData::Put(std::string_view bytes) {
  char* at = Room(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  Used(at + bytes.size());
}

void PageData::Begin() { Put("vestraPart(`"); }

void PageData::BeginListing() { Put("\tL\n"); }

void PageData::Line(TextKind kind, std::string_view text) {
  if (kind == TextKind::kTitle) return;
  char* at = Room(2 + DataRoom(text.size()) + 1);
  *at++ = '\t';
  *at++ = kind == TextKind::kHeading ? 'H' : 'T';
  at = WriteDataText(at, text);
  *at++ = '\n';
  Used(at);
}

// NAME TAB UPLOADER TAB DESCRIPTION (its lines apart by form feeds) TAB SIZE TAB DATE TAB
// KEY TAB DOWNLOADS: what a search reads comes first. The key (YYYYMMDD, for the sort) is
// left out where the date reads as MM-DD-YY, and downloads of 0 as nothing.
void PageData::Entry(const BoardEntry& entry) {
  size_t text = entry.name.size() + entry.uploader.size() + entry.description.size() +
                entry.size.size() + entry.date.size();
  for (const Text& more : entry.more) text += more.size() + 1;
  // The fields' texts, two numbers and seven separators.
  char* at = Room(DataRoom(text) + 2 * 24 + 7);
  at = WriteDataText(at, entry.name);
  *at++ = '\t';
  at = WriteDataText(at, entry.uploader);
  *at++ = '\t';
  at = WriteDataText(at, entry.description);
  for (const Text& more : entry.more) {
    *at++ = '\f';
    at = WriteDataText(at, more);
  }
  *at++ = '\t';
  at = WriteDataText(at, entry.size);
  *at++ = '\t';
  at = WriteDataText(at, entry.date);
  *at++ = '\t';
  if (entry.date_key != 0 && !KeyFollowsFromDate(entry)) at = WriteNumber(at, entry.date_key);
  *at++ = '\t';
  if (entry.downloads != 0) at = WriteNumber(at, entry.downloads);
  *at++ = '\n';
  Used(at);
}

void PageData::End() { Put("`);\n"); }

}  // namespace vestra
