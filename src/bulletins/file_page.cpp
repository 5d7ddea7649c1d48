#include "bulletins/file_page.h"

#include <array>
#include <charconv>

#include "bulletins/page_script.h"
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

void AppendDataText(std::string& out, std::string_view cp437) {
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '`' || byte == '\\' || byte == '$') {
      out += '\\';
      out += c;
    } else if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      AppendGlyph(out, byte);
    }
  }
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
  out_ +=
      "<section id=\"files\" hidden>\n<h2>All files</h2>\n<div id=\"bar\" role=\"row\">"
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
  for (const std::string& part : head.data_parts) {
    out_ += "<script src=\"";
    out_ += part;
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

void PageData::Begin() { out_ += "vestraPart(`"; }

void PageData::BeginListing() { out_ += "\tL\n"; }

void PageData::Line(TextKind kind, std::string_view text) {
  if (kind == TextKind::kTitle) return;
  out_ += kind == TextKind::kHeading ? "\tH" : "\tT";
  AppendDataText(out_, text);
  out_ += '\n';
}

// NAME TAB UPLOADER TAB DESCRIPTION (its lines apart by form feeds) TAB SIZE TAB DATE TAB
// KEY TAB DOWNLOADS: what a search reads comes first. The key (YYYYMMDD, for the sort) is
// left out where the date reads as MM-DD-YY, and downloads of 0 as nothing.
void PageData::Entry(const BoardEntry& entry) {
  AppendDataText(out_, entry.name);
  out_ += '\t';
  AppendDataText(out_, entry.uploader);
  out_ += '\t';
  AppendDataText(out_, entry.description);
  for (const Text& more : entry.more) {
    out_ += '\f';
    AppendDataText(out_, more);
  }
  out_ += '\t';
  AppendDataText(out_, entry.size);
  out_ += '\t';
  AppendDataText(out_, entry.date);
  out_ += '\t';
  if (entry.date_key != 0 && !KeyFollowsFromDate(entry)) AppendNumber(out_, entry.date_key);
  out_ += '\t';
  if (entry.downloads != 0) AppendNumber(out_, entry.downloads);
  out_ += '\n';
}

void PageData::End() { out_ += "`);\n"; }

}  // namespace vestra
