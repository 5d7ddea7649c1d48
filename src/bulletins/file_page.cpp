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
      t.table.closest('section').hidden = q !== '' && rows.length === 0;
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

// The date as a number that sorts: YYYYMMDD, 0 without a date.
long DateKey(const BoardEntry& entry) {
  if (entry.date.size() != 8) return 0;
  const int year2 = (entry.date[6] - '0') * 10 + (entry.date[7] - '0');
  const long year = year2 < 80 ? 2000 + year2 : 1900 + year2;
  const long month = (entry.date[0] - '0') * 10 + (entry.date[1] - '0');
  const long day = (entry.date[3] - '0') * 10 + (entry.date[4] - '0');
  return year * 10000 + month * 100 + day;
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
                     const ListingNames& listings) {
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
    const std::string listing =
        file.listing >= 0 && static_cast<size_t>(file.listing) < listings.size()
            ? HtmlText(listings[static_cast<size_t>(file.listing)])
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
          "\">\n<h2>" + HtmlText(name) +
          "</h2>\n<div class=\"wrap\">\n<table class=\"files\">\n<thead><tr><th>Name</th>"
          "<th class=\"n\">Size</th><th>Date</th><th>Description</th><th>Uploader</th>"
          "<th class=\"n\">Downloads</th></tr></thead>\n<tbody>\n";
}

void FilePage::Entry(const BoardEntry& entry) {
  ++rows_;
  out_ += "<tr><td class=\"name\">" + HtmlText(entry.name) + "</td><td class=\"n size\" data-v=\"" +
          (entry.size.empty() ? std::string("0") : entry.size) + "\">" + HtmlText(entry.size) +
          "</td><td class=\"date\" data-v=\"" + std::to_string(DateKey(entry)) + "\">" +
          HtmlText(entry.date) + "</td><td class=\"desc\">" + Description(entry) +
          "</td><td class=\"up\">" + HtmlText(entry.uploader) +
          "</td><td class=\"n dl\" data-v=\"" + std::to_string(entry.downloads) + "\">" +
          std::to_string(entry.downloads) + "</td></tr>\n";
}

void FilePage::EndListing() { out_ += "</tbody>\n</table>\n</div>\n</section>\n"; }

void FilePage::End() {
  out_ += "</main>\n<script>";
  out_ += kScript;
  out_ += "</script>\n</body>\n</html>\n";
}

}  // namespace vestra
