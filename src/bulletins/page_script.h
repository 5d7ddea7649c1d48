#pragma once

#include <string_view>

namespace vestra {

/// The page's style sheet.
inline constexpr std::string_view kPageStyle = R"(
body{font-family:system-ui,sans-serif;margin:0 auto;padding:0 .5em;max-width:72em;line-height:1.35}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}
.wrap{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-size:.9em}
th,td{text-align:left;vertical-align:top;padding:.25em .4em;border-bottom:1px solid #ccc}
th{background:#eef}.n{text-align:right;white-space:nowrap}
td.name{font-family:ui-monospace,monospace;white-space:nowrap}td.date{white-space:nowrap}
#search input{font-size:1em;width:min(24em,70%)}
#listings ol{columns:18em;padding-left:2.5em}
#bar{position:sticky;top:0;z-index:1;display:grid;background:#eef;font-size:.9em;border-bottom:1px solid #ccc}
#bar button{font:inherit;font-weight:bold;border:0;background:none;padding:.25em .4em;cursor:pointer;text-align:left}
#bar button.n{text-align:right}#bar [aria-sort=ascending]::after{content:" \25B2"}
#bar [aria-sort=descending]::after{content:" \25BC"}
#rows{position:relative;font-size:.9em}
.r{position:absolute;left:0;right:0;overflow:hidden;box-sizing:border-box;line-height:20px}
.r>*{white-space:nowrap;overflow:hidden;text-overflow:ellipsis;padding:0 .4em}
.e{display:grid;border-bottom:1px solid #e4e4e4}
#bar,.e{grid-template-columns:9em 6em 6em minmax(0,1fr) 10em 6.5em;grid-template-areas:"name size date desc up dl"}
.e .name{grid-area:name;font-family:ui-monospace,monospace}.e .size{grid-area:size;text-align:right}
.e .date{grid-area:date}.e .desc{grid-area:desc}.e .up{grid-area:up}.e .dl{grid-area:dl;text-align:right}
.e .desc>div{overflow:hidden;text-overflow:ellipsis}
.l{font-weight:bold;font-size:1.15em;padding-top:14px}.h{font-weight:bold;padding-top:18px}
@media (max-width:40em){
.files thead{display:none}.files tr{display:block;border-bottom:1px solid #ccc;padding:.3em 0}
.files td{display:inline-block;border:0;padding:.1em .4em}.files td.desc{display:block}
.files td.name{font-weight:bold}.files td.dl::before{content:"D/L "}
.files td.up:not(:empty)::before{content:"U/L "}
#bar{display:flex;flex-wrap:wrap}
.e{grid-template-columns:auto auto auto minmax(0,1fr) auto;grid-template-areas:"name size date up dl" "desc desc desc desc desc"}
.e .name{font-weight:bold}.e .up:not(:empty)::before{content:"U/L "}.e .dl::before{content:"D/L "}
}
)";

/// The page's script: the list of every file, drawn from the data the page carries.
///
/// The data is one line an item: a listing's start ("\tL"), a heading ("\tH" and its text),
/// a line of text ("\tT" and its text) or an entry row (see FilePage::Entry). The lines
/// stay in one string: the script keeps where each starts, and makes the fields of the
/// few rows in view only. Every item has a height in lines of the list, so where each
/// stands is a sum, and scrolling draws only what the window shows.
inline constexpr std::string_view kPageScript = R"JS(
(function () {
  'use strict';
  var ENTRY = 0, LISTING = 1, HEADING = 2, TEXT = 3;
  var raw = '', count = 0, size = 1024;
  var start, kind, more, part, table, listingOf, textEnd;
  var listingLine = [];

  // Where each line starts, what it is, how many lines its description has more, where
  // what a search reads ends, and the listing, the part (under one heading) and the table
  // (a run of entry rows) it is in.
  function grow() {
    size *= 2;
    [start, kind, more, part, table, listingOf, textEnd] =
      [start, kind, more, part, table, listingOf, textEnd].map(function (a) {
        var b = new a.constructor(size + 1);
        b.set(a);
        return b;
      });
  }
  function scan() {
    count = 0;
    size = 1024;
    listingLine = [];
    start = new Int32Array(size + 1); kind = new Uint8Array(size + 1); more = new Uint8Array(size + 1);
    part = new Int32Array(size + 1); table = new Int32Array(size + 1);
    listingOf = new Int32Array(size + 1); textEnd = new Int32Array(size + 1);
    var at = 0, feed = raw.indexOf('\f');
    var listing = -1, p = -1, t = -1, inTable = false;
    while (at < raw.length) {
      var end = raw.indexOf('\n', at);
      if (end < 0) end = raw.length;
      if (count + 1 >= size) grow();
      start[count] = at;
      if (raw.charCodeAt(at) === 9) {
        var c = raw.charAt(at + 1);
        kind[count] = c === 'L' ? LISTING : c === 'H' ? HEADING : TEXT;
        if (c === 'L') { ++listing; listingLine.push(count); }
        if (c !== 'T') ++p;
        inTable = false;
      } else {
        kind[count] = ENTRY;
        if (!inTable) ++t;
        inTable = true;
        var m = 0;
        while (feed >= 0 && feed < end) { ++m; feed = raw.indexOf('\f', feed + 1); }
        more[count] = Math.min(m, 250);
        textEnd[count] = raw.indexOf('\t', raw.indexOf('\t', raw.indexOf('\t', at) + 1) + 1);
      }
      part[count] = p;
      table[count] = t;
      listingOf[count] = listing;
      ++count;
      at = end + 1;
    }
    start[count] = raw.length + 1;
  }

  var names = [].map.call(document.querySelectorAll('#listings li'), function (li) {
    return [li.querySelector('a').textContent, li.getAttribute('data-n')];
  });
  var box = document.getElementById('q'), found = document.getElementById('found');
  var rows = document.getElementById('rows'), bar = document.getElementById('bar');
  var sections = ['top', 'new', 'listings'].map(function (id) { return document.getElementById(id); });
  document.getElementById('search').hidden = false;

  function fields(i) { return raw.substring(start[i], start[i + 1] - 1).split('\t'); }

  // The search: the lines' text in lower case, the same length as the text, so that a find
  // in it is a place in the data; a find counts in an entry's name, uploader or description.
  var lower = '', query = '', matched = null;
  function lowered() {
    lower = raw.toLowerCase();
    if (lower.length !== raw.length) {
      lower = raw.replace(/[^\x00-\x7f]/g, function (c) { var l = c.toLowerCase(); return l.length === 1 ? l : c; });
    }
  }
  // The line a place is in, from a line at or before it: the finds go forward.
  function lineFrom(i, place) {
    if (start[i + 1] > place) return i;
    var lo = i + 1, hi = count;
    while (hi - lo > 1) { var mid = (lo + hi) >> 1; if (start[mid] <= place) lo = mid; else hi = mid; }
    return lo;
  }
  function search(q) {
    var n = 0, i = 0;
    matched.fill(0);
    var place = lower.indexOf(q);
    while (place >= 0) {
      i = lineFrom(i, place);
      if (kind[i] === ENTRY && place + q.length <= textEnd[i]) { matched[i] = 1; ++n; }
      // The first find in a line decides it: a later one ends later still.
      place = i + 1 < count ? lower.indexOf(q, start[i + 1]) : -1;
    }
    return n;
  }

  // The sort: a column and a direction, each table in its own rows; equal keys keep the
  // listing's order.
  var sortKey = -1, sortDir = 1, sortedOrder = null, keys = {};
  function keyOf(column) {
    if (keys[column]) return keys[column];
    var k = column >= 3 ? new Float64Array(count) : new Array(count);
    for (var i = 0; i < count; ++i) {
      if (kind[i] !== ENTRY) continue;
      var f = fields(i), v = f[column];
      if (column === 3) k[i] = Number(v.replace(/,/g, '')) || 0;
      else if (column === 4) k[i] = f[5] ? Number(f[5]) : dateKey(v);
      else if (column === 6) k[i] = Number(v) || 0;
      else k[i] = v.toLowerCase();
    }
    return (keys[column] = k);
  }
  function dateKey(d) {
    var m = /^(\d\d)-(\d\d)-(\d\d)$/.exec(d);
    if (!m) return 0;
    var y = Number(m[3]);
    return (y < 80 ? 2000 + y : 1900 + y) * 10000 + Number(m[1]) * 100 + Number(m[2]);
  }
  function order() {
    if (sortKey < 0) return null;
    if (sortedOrder) return sortedOrder;
    var k = keyOf(sortKey), dir = sortDir, o = new Int32Array(count);
    for (var i = 0; i < count; ) {
      if (kind[i] !== ENTRY) { o[i] = i; ++i; continue; }
      var j = i, run = [];
      while (j < count && kind[j] === ENTRY && table[j] === table[i]) run.push(j++);
      run.sort(function (a, b) { return k[a] < k[b] ? -dir : k[a] > k[b] ? dir : 0; });
      o.set(run, i);
      i = j;
    }
    return (sortedOrder = o);
  }

  // What is shown: every line, or while a search is on, the entries it finds with the
  // headings and text of their parts and the titles of their listings.
  var view = null, viewCount = 0, top = null, unit = 20, narrow = false;
  function rebuild() {
    var o = order();
    view = new Int32Array(count);
    viewCount = 0;
    if (!query) {
      for (var i = 0; i < count; ++i) view[i] = o ? o[i] : i;
      viewCount = count;
    } else {
      var partHas = new Uint8Array(count + 1), listingHas = new Uint8Array(names.length + 1);
      for (var j = 0; j < count; ++j) {
        if (matched[j]) { partHas[part[j] + 1] = 1; listingHas[listingOf[j] + 1] = 1; }
      }
      for (var s = 0; s < count; ++s) {
        var i2 = o ? o[s] : s, k = kind[i2];
        if (k === ENTRY ? matched[i2] : k === LISTING ? listingHas[listingOf[i2] + 1] : partHas[part[i2] + 1]) {
          view[viewCount++] = i2;
        }
      }
    }
    layout();
  }
  function lines(i) {
    var k = kind[i];
    return k === ENTRY ? 1 + more[i] + (narrow ? 1 : 0) : k === TEXT ? 1 : 2;
  }
  function layout() {
    var y = 0;
    for (var s = 0; s < viewCount; ++s) { top[s] = y; y += lines(view[s]) * unit; }
    top[viewCount] = y;
    rows.style.height = y + 'px';
    drawn = '';
    draw();
  }

  var drawn = '';
  function cell(row, name, text) {
    var c = document.createElement('span');
    c.className = name;
    c.textContent = text;
    row.appendChild(c);
    return c;
  }
  function item(i) {
    var row = document.createElement('div'), k = kind[i];
    if (k !== ENTRY) {
      var listing = listingOf[i];
      row.className = k === LISTING ? 'r l' : k === HEADING ? 'r h' : 'r t';
      row.textContent = k === LISTING
        ? names[listing][0] + ' (' + names[listing][1] + (names[listing][1] === '1' ? ' file)' : ' files)')
        : raw.substring(start[i] + 2, start[i + 1] - 1);
      return row;
    }
    var f = fields(i);
    row.className = 'r e';
    cell(row, 'name', f[0]);
    cell(row, 'size', f[3]);
    cell(row, 'date', f[4]);
    var desc = cell(row, 'desc', '');
    f[2].split('\f').forEach(function (line) {
      var d = document.createElement('div');
      d.textContent = line;
      desc.appendChild(d);
    });
    cell(row, 'up', f[1]);
    cell(row, 'dl', f[6] || '0');
    return row;
  }
  function placeAt(y) {
    var lo = 0, hi = viewCount;
    while (hi - lo > 1) { var mid = (lo + hi) >> 1; if (top[mid] <= y) lo = mid; else hi = mid; }
    return lo;
  }
  // Only the rows in the window, and a screen's worth on each side.
  function draw() {
    var height = window.innerHeight || 800;
    var y = -rows.getBoundingClientRect().top;
    var first = placeAt(Math.max(0, y - height)), last = first;
    while (last < viewCount && top[last] < y + 2 * height) ++last;
    var key = first + ':' + last;
    if (key === drawn) return;
    drawn = key;
    var all = document.createDocumentFragment();
    for (var s = first; s < last; ++s) {
      var row = item(view[s]);
      row.style.top = top[s] + 'px';
      row.style.height = (top[s + 1] - top[s]) + 'px';
      all.appendChild(row);
    }
    rows.textContent = '';
    rows.appendChild(all);
  }
  var pending = false;
  window.addEventListener('scroll', function () {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; draw(); });
  }, {passive: true});
  window.addEventListener('resize', function () { drawn = ''; draw(); });
  var phone = window.matchMedia('(max-width: 40em)');
  function measure() {
    narrow = phone.matches;
    var probe = document.createElement('div');
    probe.className = 'r e';
    probe.style.position = 'static';
    probe.textContent = 'x';
    rows.appendChild(probe);
    unit = probe.getBoundingClientRect().height || 20;
    rows.removeChild(probe);
  }
  phone.addEventListener('change', function () { measure(); if (view) layout(); });

  function setQuery(q) {
    q = q.replace(/[\x00-\x1f]+/g, ' ').trim().toLowerCase();
    if (q === query) return;
    query = q;
    // Before the data is in, the search waits for it.
    if (!complete) return;
    var n = query ? search(query) : 0;
    sections.forEach(function (s) { s.hidden = query !== ''; });
    found.textContent = query ? n + (n === 1 ? ' file found' : ' files found') : '';
    rebuild();
    var listTop = rows.getBoundingClientRect().top;
    if (listTop < 0) { window.scrollBy(0, listTop - bar.offsetHeight); draw(); }
  }
  function showListing(n) {
    if (!complete || n < 1 || n > listingLine.length) return;
    if (query) { box.value = ''; setQuery(''); }
    var s = 0;
    while (s < viewCount && view[s] !== listingLine[n - 1]) ++s;
    // The listing's line goes just under the column headings, which stay at the top.
    window.scrollTo(0, window.pageYOffset + rows.getBoundingClientRect().top + top[s] - bar.offsetHeight);
    draw();
  }
  function fromAddress() {
    var h = location.hash, listing = /^#listing(\d+)$/.exec(h);
    if (listing) { showListing(Number(listing[1])); return; }
    var q = '';
    if (h.indexOf('#q=') === 0) {
      try { q = decodeURIComponent(h.slice(3).replace(/\+/g, ' ')); } catch (e) { q = h.slice(3); }
    }
    box.value = q;
    setQuery(q);
  }
  box.addEventListener('input', function () {
    var fragment = box.value ? '#q=' + encodeURIComponent(box.value) : '';
    try { history.replaceState(null, '', location.pathname + location.search + fragment); }
    catch (e) { location.replace(fragment || '#'); }
    setQuery(box.value);
  });
  window.addEventListener('hashchange', fromAddress);
  [].forEach.call(bar.querySelectorAll('button'), function (button) {
    button.addEventListener('click', function () {
      var k = Number(button.getAttribute('data-k'));
      sortDir = sortKey === k ? -sortDir : 1;
      sortKey = k;
      sortedOrder = null;
      if (!complete) return;
      [].forEach.call(bar.querySelectorAll('button'), function (b) { b.removeAttribute('aria-sort'); });
      button.setAttribute('aria-sort', sortDir > 0 ? 'ascending' : 'descending');
      rebuild();
    });
  });
  // The data comes after the page (files-1.js and on, each a part): what the page shows
  // without it is on the screen first. The first part is small and loads alone: the
  // first screen of the list is drawn from it, and then the others are loaded, in
  // order, while the list is on the screen. A search or a listing in the address waits
  // for them all. A part that cannot be loaded ends the data where it is.
  var parts = [], complete = false;
  var partCount = Number(document.getElementById('files').getAttribute('data-parts')) || 1;
  function show(text) {
    raw = text;
    scan();
    matched = new Uint8Array(count);
    top = new Float64Array(count + 1);
    sortedOrder = null;
    keys = {};
    document.getElementById('files').hidden = false;
    measure();
  }
  function whole() {
    if (complete) return;
    window.vestraPart = null;
    show(parts.join(''));
    parts = null;
    lowered();
    complete = true;
    var q = query;
    query = '';
    rebuild();
    if (q) setQuery(q);
    if (/^#listing\d+$/.test(location.hash)) fromAddress();
  }
  function loadRest() {
    for (var n = 2; n <= partCount; ++n) {
      var script = document.createElement('script');
      script.src = 'files-' + n + '.js';
      script.async = false;
      script.onerror = whole;
      document.body.appendChild(script);
    }
  }
  window.vestraPart = function (text) {
    parts.push(text);
    if (parts.length === 1 && partCount > 1) {
      if (!query && !/^#listing\d+$/.test(location.hash)) {
        show(text);
        rebuild();
      }
      loadRest();
    }
    if (parts.length === partCount) whole();
  };
  // The first part runs before the page is parsed whole: none by then is none at all.
  document.addEventListener('DOMContentLoaded', function () { if (parts && !parts.length) whole(); });
  fromAddress();
  // The browser goes to a fragment's element once the page is in: a listing's line in
  // the list of listings, where the list of files is meant.
  window.addEventListener('load', function () { if (/^#listing\d+$/.test(location.hash)) fromAddress(); });
})();
)JS";

}  // namespace vestra
