#include "bulletins/file_page.h"

#include "host/cp437.h"

namespace vestra {

namespace {

constexpr std::string_view kStyle = R"(
body{font-family:system-ui,sans-serif;margin:0 auto;padding:0 .5em;max-width:72em;line-height:1.35}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}
.wrap{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-size:.9em}
th,td{text-align:left;vertical-align:top;padding:.25em .4em;border-bottom:1px solid #ccc}
th{background:#eef}th button{font:inherit;font-weight:bold;border:0;background:none;padding:0;cursor:pointer}
td.n,th.n{text-align:right;white-space:nowrap}
td.name{font-family:ui-monospace,monospace;font-size:1em;white-space:nowrap}
td.date{white-space:nowrap}
.part h3{font-size:1.05em;margin:1.2em 0 .3em}p.text{margin:.2em 0}
#search input{font-size:1em;width:min(24em,90%)}
@media (max-width:40em){
.files thead tr{display:flex;flex-wrap:wrap}.files th{border:0}
.files tr{display:block;border-bottom:1px solid #ccc;padding:.3em 0}
.files td{display:inline-block;border:0;padding:.1em .4em}.files td.desc{display:block}
.files td.name{font-weight:bold;font-size:1.05em}
.files td.dl::before{content:"D/L "}.files td.up:not(:empty)::before{content:"U/L "}
.files td.size:not(:empty)::after{content:" bytes"}
}
)";

// The script: the search box and the sorting. Every table keeps its rows in the
// listing's order; what is shown is those that match, in the order asked for.
constexpr std::string_view kScript = R"(
(function () {
  var box = document.getElementById('q');
  document.getElementById('search').hidden = false;
  var tables = [].slice.call(document.querySelectorAll('table.files')).map(function (t) {
    return {table: t, body: t.tBodies[0], rows: [].slice.call(t.tBodies[0].rows), key: -1, dir: 1};
  });
  function words(row) {
    var text = '';
    [].forEach.call(row.querySelectorAll('.name,.desc,.up'), function (c) { text += ' ' + c.textContent; });
    return text.toUpperCase();
  }
  function value(row, i) {
    var cell = row.cells[i], v = cell.getAttribute('data-v');
    return v !== null ? Number(v) : cell.textContent.toUpperCase();
  }
  function show() {
    var q = box.value.trim().toUpperCase();
    tables.forEach(function (t) {
      var rows = t.rows.filter(function (r) { return !q || words(r).indexOf(q) >= 0; });
      if (t.key >= 0) {
        rows.sort(function (a, b) {
          var x = value(a, t.key), y = value(b, t.key);
          return x < y ? -t.dir : x > y ? t.dir : 0;
        });
      }
      while (t.body.firstChild) t.body.removeChild(t.body.firstChild);
      rows.forEach(function (r) { t.body.appendChild(r); });
    });
    // While a search is on, a part or a listing without a row that matches is hidden.
    [].forEach.call(document.querySelectorAll('main section, .part'), function (s) {
      s.hidden = q !== '' && !s.querySelector('tbody tr');
    });
  }
  function fromAddress() {
    var h = location.hash;
    box.value = h.indexOf('#q=') === 0 ? decodeURIComponent(h.slice(3).replace(/\+/g, ' ')) : '';
    show();
  }
  box.addEventListener('input', function () {
    var fragment = box.value ? '#q=' + encodeURIComponent(box.value) : '';
    try { history.replaceState(null, '', location.pathname + location.search + fragment); }
    catch (e) { location.replace(fragment || '#'); }
    show();
  });
  window.addEventListener('hashchange', fromAddress);
  tables.forEach(function (t) {
    [].forEach.call(t.table.tHead.rows[0].cells, function (th, i) {
      var button = document.createElement('button');
      button.type = 'button';
      while (th.firstChild) button.appendChild(th.firstChild);
      th.appendChild(button);
      button.addEventListener('click', function () {
        t.dir = t.key === i ? -t.dir : 1;
        t.key = i;
        [].forEach.call(t.table.tHead.rows[0].cells, function (c) { c.removeAttribute('aria-sort'); });
        th.setAttribute('aria-sort', t.dir > 0 ? 'ascending' : 'descending');
        show();
      });
    });
  });
  fromAddress();
})();
)";

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// The size as a number that sorts: its digits without the commas, 0 without a size.
std::string SizeKey(const BoardEntry& entry) {
  std::string digits;
  for (char byte : entry.size) {
    if (byte != ',') digits += byte;
  }
  return digits.empty() ? std::string("0") : digits;
}

std::string Description(const BoardEntry& entry) {
  std::string text = HtmlText(entry.description);
  for (const Text& more : entry.more) {
    text += "<br>";
    text += HtmlText(more);
  }
  return text;
}

}  // namespace

std::string HtmlText(std::string_view cp437) {
  const std::string utf8 = Cp437ToUtf8(cp437);
  std::string html;
  html.reserve(utf8.size());
  for (char byte : utf8) {
    switch (byte) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += byte;
    }
  }
  return html;
}

void FilePage::Begin(const ClockReading& today, const std::vector<BoardEntry>& top_files,
                     const std::vector<BoardListing>& listings) {
  const std::vector<Text> labels = ListingLabels(listings, 0);
  out_ +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Files</title>\n<style>";
  out_ += kStyle;
  out_ += "</style>\n</head>\n<body>\n<header>\n<h1>Files</h1>\n<p>As of ";
  out_ += TwoDigits(today.month) + "-" + TwoDigits(today.day) + "-" + std::to_string(today.year);
  out_ +=
      ".</p>\n<p id=\"search\" hidden><label for=\"q\">Search</label> "
      "<input type=\"search\" id=\"q\" autocomplete=\"off\"></p>\n</header>\n<main>\n";
  out_ +=
      "<section id=\"top\">\n<h2>Most downloaded</h2>\n<div class=\"wrap\">\n"
      "<table class=\"files top\">\n<thead><tr><th class=\"n\">#</th><th>Name</th>"
      "<th class=\"n\">Downloads</th><th>Uploader</th><th>Listing</th><th>Description</th>"
      "</tr></thead>\n<tbody>\n";
  int rank = 0;
  for (const BoardEntry& file : top_files) {
    ++rank;
    // The listing's label, which no other listing of the board shares, links to its table.
    const std::string listing =
        file.listing >= 0 && static_cast<size_t>(file.listing) < labels.size()
            ? "<a href=\"#listing" + std::to_string(file.listing + 1) + "\">" +
                  HtmlText(labels[static_cast<size_t>(file.listing)]) + "</a>"
            : std::string();
    out_ += "<tr><td class=\"n\" data-v=\"" + std::to_string(rank) + "\">" + std::to_string(rank) +
            "</td><td class=\"name\">" + HtmlText(file.name) + "</td><td class=\"n dl\" data-v=\"" +
            std::to_string(file.downloads) + "\">" + std::to_string(file.downloads) +
            "</td><td class=\"up\">" + HtmlText(file.uploader) + "</td><td class=\"listing\">" +
            listing + "</td><td class=\"desc\">" + Description(file) + "</td></tr>\n";
  }
  out_ += "</tbody>\n</table>\n</div>\n</section>\n";
}

void FilePage::BeginListing(int listing_index, const Text& name) {
  out_ += "<section class=\"listing\" id=\"listing" + std::to_string(listing_index + 1) +
          "\">\n<h2>" + HtmlText(name) + "</h2>\n";
}

void FilePage::Line(TextKind kind, std::string_view text) {
  switch (kind) {
    case TextKind::kTitle:
      return;
    case TextKind::kHeading:
      ClosePart();
      OpenPart();
      out_ += "<h3>" + HtmlText(text) + "</h3>\n";
      return;
    case TextKind::kText:
      CloseTable();
      OpenPart();
      out_ += "<p class=\"text\">" + HtmlText(text) + "</p>\n";
      return;
  }
}

void FilePage::OpenPart() {
  if (part_open_) return;
  out_ += "<div class=\"part\">\n";
  part_open_ = true;
}

void FilePage::ClosePart() {
  CloseTable();
  if (!part_open_) return;
  out_ += "</div>\n";
  part_open_ = false;
}

void FilePage::OpenTable() {
  OpenPart();
  if (table_open_) return;
  out_ +=
      "<div class=\"wrap\">\n<table class=\"files\">\n<thead><tr><th>Name</th>"
      "<th class=\"n\">Size</th><th>Date</th><th>Description</th><th>Uploader</th>"
      "<th class=\"n\">Downloads</th></tr></thead>\n<tbody>\n";
  table_open_ = true;
}

void FilePage::CloseTable() {
  if (!table_open_) return;
  out_ += "</tbody>\n</table>\n</div>\n";
  table_open_ = false;
}

void FilePage::Entry(const BoardEntry& entry) {
  OpenTable();
  ++rows_;
  out_ += "<tr><td class=\"name\">" + HtmlText(entry.name) + "</td><td class=\"n size\" data-v=\"" +
          SizeKey(entry) + "\">" + HtmlText(entry.size) + "</td><td class=\"date\" data-v=\"" +
          std::to_string(entry.date_key) + "\">" + HtmlText(entry.date) +
          "</td><td class=\"desc\">" + Description(entry) + "</td><td class=\"up\">" +
          HtmlText(entry.uploader) + "</td><td class=\"n dl\" data-v=\"" +
          std::to_string(entry.downloads) + "\">" + std::to_string(entry.downloads) +
          "</td></tr>\n";
}

void FilePage::EndListing() {
  ClosePart();
  out_ += "</section>\n";
}

void FilePage::End() {
  out_ += "</main>\n<script>";
  out_ += kScript;
  out_ += "</script>\n</body>\n</html>\n";
}

}  // namespace vestra
