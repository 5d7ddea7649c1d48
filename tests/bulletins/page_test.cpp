// files.html read back as HTML: every entry once, with the numbers of its note.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bulletins/file_page.h"
#include "bulletins_fixture.h"
#include "host/cp437.h"
#include "host/system.h"
#include "html_reader.h"
#include "support/faulty_host_files.h"

namespace vestra {
namespace {

using testing::BulletinsBoard;
using testing::HtmlNode;

// The text of one part of the page's data: the template literal of its vestraPart call,
// its escapes undone.
std::string PartText(const std::string& js) {
  const std::string head = "vestraPart(`", tail = "`);\n";
  EXPECT_EQ(js.rfind(head, 0), 0u) << js.substr(0, 40);
  EXPECT_GE(js.size(), head.size() + tail.size());
  EXPECT_EQ(js.substr(js.size() - tail.size()), tail);
  std::string text;
  for (size_t at = head.size(); at < js.size() - tail.size(); ++at) {
    if (js[at] == '\\') {
      ++at;
    } else {
      EXPECT_NE(js[at], '`') << "an unescaped backquote ends the data early";
      EXPECT_FALSE(js[at] == '$' && at + 1 < js.size() && js[at + 1] == '{');
    }
    text += js[at];
  }
  return text;
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end; (end = text.find(at, start)) != std::string::npos; start = end + 1) {
    pieces.push_back(text.substr(start, end - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The page's data, its parts joined, as lines (the last one ended).
std::vector<std::string> DataLines(const std::filesystem::path& folder) {
  std::string text;
  for (int part = 1; std::filesystem::exists(folder / PageDataPartName(part)); ++part) {
    text += PartText(testing::ReadFile(folder / PageDataPartName(part)));
  }
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  if (!text.empty()) text.pop_back();
  return Split(text, '\n');
}

struct Row {
  std::string name, size, date, description, uploader, downloads;
};

// An entry line of the data: NAME UPLOADER DESCRIPTION SIZE DATE KEY DOWNLOADS.
Row RowOf(const std::string& line) {
  const std::vector<std::string> f = Split(line, '\t');
  EXPECT_EQ(f.size(), 7u) << line;
  if (f.size() != 7) return {};
  std::string description = f[2];
  for (char& c : description) {
    if (c == '\f') c = '\n';
  }
  return {f[0], f[3], f[4], description, f[1], f[6].empty() ? "0" : f[6]};
}

std::string CellText(const HtmlNode& row, const std::string& cls) {
  // Cells of the bulletins' tables.
  for (const HtmlNode* cell : row.ChildElements("td")) {
    if (cell->HasClass(cls)) return cell->Text();
  }
  return "<none>";
}

// The entry rows of the data, by listing.
std::vector<std::vector<Row>> ListingRows(const std::vector<std::string>& lines) {
  std::vector<std::vector<Row>> listings;
  for (const std::string& line : lines) {
    if (line == "\tL") {
      listings.emplace_back();
    } else if (!line.empty() && line[0] != '\t') {
      EXPECT_FALSE(listings.empty()) << line;
      if (!listings.empty()) listings.back().push_back(RowOf(line));
    }
  }
  return listings;
}

class Page : public BulletinsBoard {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run().status, 0);
    html_ = Output("files.html");
    std::string problem;
    root_ = testing::ReadHtml(html_, &problem);
    ASSERT_NE(root_, nullptr) << problem;
    lines_ = DataLines(scratch_.path() / "c" / "www" / "bulletins");
  }
  std::vector<std::string> lines_;
  std::string html_;
  std::unique_ptr<HtmlNode> root_;
};

TEST_F(Page, IsOneHtml5DocumentInUtf8ForAPhone) {
  EXPECT_EQ(html_.rfind("<!DOCTYPE html>\n", 0), 0u);
  const auto html = root_->FindTag("html");
  ASSERT_EQ(html.size(), 1u);
  EXPECT_EQ(html[0]->Attribute("lang"), "en");
  ASSERT_EQ(root_->FindTag("head").size(), 1u);
  ASSERT_EQ(root_->FindTag("body").size(), 1u);
  ASSERT_EQ(root_->FindTag("title").size(), 1u);
  bool utf8 = false, viewport = false;
  for (const HtmlNode* meta : root_->FindTag("meta")) {
    utf8 = utf8 || meta->Attribute("charset") == "utf-8";
    viewport = viewport || meta->Attribute("name") == "viewport";
  }
  EXPECT_TRUE(utf8);
  EXPECT_TRUE(viewport);
  // Ids are unique, every label names a control.
  std::set<std::string> ids;
  for (const HtmlNode* node : root_->FindAll([](const HtmlNode& n) { return n.Has("id"); })) {
    EXPECT_TRUE(ids.insert(node->Attribute("id")).second) << node->Attribute("id");
  }
  for (const HtmlNode* label : root_->FindTag("label")) {
    EXPECT_EQ(ids.count(label->Attribute("for")), 1u);
  }
}

TEST_F(Page, NeedsNothingFromOutsideItsFolder) {
  std::vector<std::string> scripts;
  for (const HtmlNode* node : root_->FindAll([](const HtmlNode&) { return true; })) {
    if (node->Has("src")) {
      EXPECT_EQ(node->tag, "script");
      scripts.push_back(node->Attribute("src"));
    }
    if (node->Has("href")) {
      EXPECT_EQ(node->Attribute("href").substr(0, 1), "#");
    }
    EXPECT_NE(node->tag, "link");
    EXPECT_NE(node->tag, "img");
  }
  // The data is the folder's own, in its parts' order.
  EXPECT_EQ(scripts, std::vector<std::string>{"files-1.js"});
  EXPECT_EQ(html_.find("http"), std::string::npos);
  EXPECT_EQ(html_.find("@import"), std::string::npos);
}

TEST_F(Page, HoldsEveryEntryOnceWithTheNumbersOfItsNote) {
  const auto listings = ListingRows(lines_);
  ASSERT_EQ(listings.size(), 2u);
  // Name: uploader, downloads; in the listings' own order.
  const std::vector<std::vector<std::string>> expected = {
      {"ALPHA.ZIP", "10240", "12-30-26", "ANN SMITH", "5"},
      {"BETA.ZIP", "2048", "12-01-26", "", "7"},
      {"DELTA.ZIP", "4096", "01-04-27", "", "0"},
      {"GAMMA.ZIP", "1024", "01-02-27", "BOB JONES", "5"},
      {"ODD.ZIP", "512", "12-31-26", "CAL", "0"},
      {"ZETA.ZIP", "8192", "12-22-26", "ANN SMITH", "2"},
      {"EPSILON.ZIP", "300", "12-21-26", "BOB JONES", "0"},
  };
  std::vector<std::vector<std::string>> got;
  for (const auto& rows : listings) {
    for (const Row& row : rows) {
      got.push_back({row.name, row.size, row.date, row.uploader, row.downloads});
    }
  }
  EXPECT_EQ(got, expected);
}

TEST_F(Page, ShowsTheDescriptionWithItsContinuationLinesAsUnicode) {
  const auto listings = ListingRows(lines_);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].at(0).description, "First file, inside the window\nTwo lines of text");
  // CP437 0x82 is U+00E9; the markup bytes are text.
  EXPECT_EQ(listings[0].at(3).description, "A tie, \xC3\xA9t\xC3\xA9 <&> with ALPHA");
}

TEST_F(Page, ListsTheListingsWithTheirEntriesAndTheNewFilesForAReaderWithoutScript) {
  const auto items = root_->FindAll([](const HtmlNode& n) { return n.tag == "li"; });
  std::vector<std::string> got;
  for (const HtmlNode* li : items) got.push_back(li->Attribute("id") + " " + li->Text());
  EXPECT_EQ(got, (std::vector<std::string>{"listing1 Games and Fun: 5 files",
                                           "listing2 c:\\pcb\\upload\\dir2: 2 files"}));
  const auto fresh = root_->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "new"; });
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0]->FindTag("h2").at(0)->Text(), "New files of the last 14 days");
  std::vector<std::string> names;
  for (const HtmlNode* tr : fresh[0]->FindTag("tbody").at(0)->ChildElements("tr")) {
    names.push_back(CellText(*tr, "date") + " " + CellText(*tr, "name"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"01-04-27 DELTA.ZIP", "01-02-27 GAMMA.ZIP",
                                             "12-31-26 ODD.ZIP", "12-30-26 ALPHA.ZIP",
                                             "12-22-26 ZETA.ZIP"}));
  // The list of every file is the script's; without it the page says so.
  const auto files = root_->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "files"; });
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0]->Has("hidden"));
  EXPECT_EQ(root_->FindTag("noscript").size(), 1u);
}

TEST_F(Page, BeginsWithTheTopFiles) {
  const auto top = root_->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "top"; });
  ASSERT_EQ(top.size(), 1u);
  std::vector<std::string> names;
  for (const HtmlNode* tr : top[0]->FindTag("tbody").at(0)->ChildElements("tr")) {
    names.push_back(CellText(*tr, "name") + " " + CellText(*tr, "dl"));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"BETA.ZIP 7", "ALPHA.ZIP 5", "GAMMA.ZIP 5", "ZETA.ZIP 2"}));
  // It stands before the first listing.
  EXPECT_LT(html_.find("id=\"top\""), html_.find("class=\"listing\""));
}

TEST_F(Page, HasTheSearchBoxAndItsScript) {
  const auto box = root_->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "q"; });
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]->Attribute("type"), "search");
  // Without script the box is not shown: the page is the whole list.
  const auto search =
      root_->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "search"; });
  ASSERT_EQ(search.size(), 1u);
  EXPECT_TRUE(search[0]->Has("hidden"));
  ASSERT_EQ(root_->FindTag("script").size(), 2u);
  EXPECT_NE(root_->FindTag("script")[0]->Text().find("#q="), std::string::npos);
}

// Each listing by its name in the list of listings, and its items in the data: each
// heading as "h3 TEXT", each line of text as "p TEXT", each row as
// "NAME|DATE|DESCRIPTION|UPLOADER|DOWNLOADS".
std::vector<std::pair<std::string, std::vector<std::string>>> ListingParts(
    const HtmlNode& root, const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::vector<std::string>>> listings;
  const auto names = root.FindAll([](const HtmlNode& n) { return n.tag == "li"; });
  for (const std::string& line : lines) {
    if (line == "\tL") {
      const size_t at = listings.size();
      listings.emplace_back(at < names.size() ? names[at]->FindTag("a").at(0)->Text() : "?",
                            std::vector<std::string>{});
      continue;
    }
    if (listings.empty()) {
      ADD_FAILURE() << "an item before the first listing: " << line;
      continue;
    }
    std::vector<std::string>& parts = listings.back().second;
    if (line.rfind("\tH", 0) == 0) {
      parts.push_back("h3 " + line.substr(2));
    } else if (line.rfind("\tT", 0) == 0) {
      parts.push_back("p " + line.substr(2));
    } else {
      const Row row = RowOf(line);
      parts.push_back(row.name + "|" + row.date + "|" + row.description + "|" + row.uploader + "|" +
                      row.downloads);
    }
  }
  return listings;
}

class ShapesPage : public BulletinsBoard {
 protected:
  ShapesPage() : BulletinsBoard("shapes") {}
};

TEST_F(ShapesPage, ReadsTitlesHeadingsTextAndRowsAsBoardsPublishThem) {
  ASSERT_EQ(Run().status, 0);
  std::string problem;
  const auto root = testing::ReadHtml(Output("files.html"), &problem);
  ASSERT_NE(root, nullptr) << problem;
  const std::vector<std::string> lines = DataLines(scratch_.path() / "c" / "www" / "bulletins");
  using Parts = std::vector<std::string>;
  // The title is the listing's heading and is not shown again; column headings and rules
  // are not shown; a "U/L" or "D/L" inside a description line is text of the description.
  const std::vector<std::pair<std::string, Parts>> expected = {
      {"BOARD CD VOLUME 2: GAMES AND FUN",
       Parts{"ALPHA.ZIP|5-10-85|A game in one-digit months\nEnglish) U/L by A. SYSOP, 01/03/93||0",
             "BETA.ZIP|12-30-26|A game with counts\n(D/L  3 elsewhere)|ANN SMITH|4",
             "GAMMA.ZIP|12-31-26|Its last line is no note\n(D/L  3 elsewhere)||0",
             "h3 ** Utilities **", "p Programs for your disk",
             "GAMMA.ARC|21-Sep-92|Shares a name before the dot|BOB JONES|2"}},
      {"BOARD CD VOLUME 2: UTILITIES",
       Parts{"p The following is a list of files on THE BOARD as of 01/03/27",
             "DELTA.ZIP|01/02/27|Disk tools (from the CD)||0",
             "EPSILON.ZIP|12/24/26|Dates at the end, in brackets|CAL|1",
             "ZETA.ZIP|22-Dec-26|Plain||0"}},
      {"c:\\pcb\\gen\\DIR226",
       Parts{"OMEGA.ZIP|01-04-27|New today|ANN SMITH|0", "PSI.ZIP|11-15-26|Old||0"}},
  };
  EXPECT_EQ(ListingParts(*root, lines), expected);
  // Dates sort by the day they name, whichever way they are written: the key stands in
  // the data where the date does not read as MM-DD-YY.
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(Split(lines[1], '\t').at(5), "19850510");
  EXPECT_EQ(Split(lines[2], '\t').at(5), "");
  // The top files' Listing column links to the listing's table.
  const auto top = root->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "top"; });
  ASSERT_EQ(top.size(), 1u);
  const auto links = top[0]->FindTag("a");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0]->Attribute("href"), "#listing1");
  EXPECT_EQ(links[0]->Text(), "BOARD CD VOLUME 2: GAMES AND FUN");
  EXPECT_EQ(links[2]->Attribute("href"), "#listing2");
}

TEST_F(Page, TextBeyondWhatAPassHoldsIsReadFromTheListing) {
  // A header and a run between two entries each far longer than the window a pass keeps.
  std::vector<std::string> lines;
  constexpr int kLines = 8000;
  for (int i = 1; i <= kLines; ++i) {
    lines.push_back("-- the sysop's notes, line " + std::to_string(i) + " of the header --");
  }
  lines.push_back("ZETA.ZIP       8192  12-22-26  After a long header");
  for (int i = 1; i <= kLines; ++i) {
    lines.push_back("-- the sysop's notes, line " + std::to_string(i) + " of the middle --");
  }
  lines.push_back("OMEGA.ZIP        10  01-01-27  After a long run");
  testing::WriteFile("c/pcb/upload/dir2", testing::CrLf(lines));
  ASSERT_EQ(Run().status, 0);
  std::string problem;
  const auto root = testing::ReadHtml(Output("files.html"), &problem);
  ASSERT_NE(root, nullptr) << problem;
  const auto listings = ListingParts(*root, DataLines(scratch_.path() / "c" / "www" / "bulletins"));
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[1].first, "-- the sysop's notes, line 1 of the header --");
  std::vector<std::string> want;
  for (int i = 2; i <= kLines; ++i) {
    want.push_back("p -- the sysop's notes, line " + std::to_string(i) + " of the header --");
  }
  want.push_back("ZETA.ZIP|12-22-26|After a long header||0");
  want.push_back("h3 -- the sysop's notes, line 1 of the middle --");
  for (int i = 2; i <= kLines; ++i) {
    want.push_back("p -- the sysop's notes, line " + std::to_string(i) + " of the middle --");
  }
  want.push_back("OMEGA.ZIP|01-01-27|After a long run||0");
  EXPECT_EQ(listings[1].second, want);
}

std::string Hex(std::string_view bytes) {
  std::string hex;
  for (char c : bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

// Each byte of a field as the data writes it, one at a time: the glyph in UTF-8, and
// "`", "\" and "$" after a backslash.
std::string DataTextByBytes(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    if (c == '`' || c == '\\' || c == '$') {
      out += '\\';
      out += c;
    } else {
      out += Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

TEST(PageData, WritesEachByteOfAFieldAsItsGlyphWhereverItStands) {
  // A special byte at each place of the eight that are taken at once, in fields longer
  // and shorter than eight, and every byte once.
  std::vector<std::string> texts;
  for (char special : {'`', '\\', '$', '\x7F', '\x01', '\x00', '\x1F', '\x80', '\xE1', '\xFF'}) {
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = special;
      texts.push_back(text);
      texts.push_back(text.substr(0, at + 1));
    }
  }
  std::string every;
  for (int byte = 255; byte >= 0; --byte) every += static_cast<char>(byte);
  texts.push_back(every);
  texts.push_back(" !\"#%&'()*+,-./09:;<=>?@AZ[]^_az{|}~");
  for (const std::string& text : texts) {
    BoardEntry entry;
    entry.name = text;
    entry.description = text;
    PageData data;
    data.Entry(entry);
    const std::string field = DataTextByBytes(text);
    EXPECT_EQ(data.bytes(), field + "\t\t" + field + "\t\t\t\t\n") << Hex(text);
  }
}

TEST_F(Page, TakesAwayThePartsOfTheDataAnEarlierRunLeftBeyondItsOwn) {
  const std::filesystem::path folder = scratch_.path() / "c" / "www" / "bulletins";
  std::filesystem::create_directories(folder);
  // Parts of a larger board, and names this program never writes, which stay.
  for (const char* name : {"files-2.js", "files-3.js", "files-12.js"}) {
    testing::WriteFile(folder / name, "vestraPart(`OLD\t\t\t\t\t\t\n`);\n");
  }
  std::vector<std::string> kept = {"files-0.js", "files-02.js",  "files-2.jsx",   "files-.js",
                                   "files-x.js", "myfiles-4.js", "files-4.js.bak"};
  // Where names are told apart by case, a part spelt otherwise is another file, which stays;
  // elsewhere it is the part itself.
  const std::filesystem::path probe = folder / "Case-Probe";
  testing::WriteFile(probe, "");
  if (!std::filesystem::exists(folder / "case-probe")) kept.push_back("FILES-3.JS");
  std::filesystem::remove(probe);
  for (const std::string& name : kept) testing::WriteFile(folder / name, "mine");
  std::filesystem::create_directories(folder / "files-5.js");
  ASSERT_EQ(Run().status, 0);
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.insert(item.path().filename().string());
  }
  std::set<std::string> want(kBulletinFiles.begin(), kBulletinFiles.end());
  want.insert(kept.begin(), kept.end());
  want.insert("files-5.js");
  EXPECT_EQ(names, want);
  for (const std::string& name : kept) EXPECT_EQ(testing::ReadFile(folder / name), "mine");
  // The page and its data are this run's alone.
  for (const std::string& line : DataLines(folder)) EXPECT_NE(line, "OLD\t\t\t\t\t\t");
  EXPECT_NE(Output("files.html").find("<section id=\"files\" data-parts=\"1\""), std::string::npos);
}

TEST_F(Page, APartOfAnEarlierPageThatCannotBeRemovedIsToldAndTheRunStillSucceeds) {
  const std::filesystem::path stale = scratch_.path() / "c" / "www" / "bulletins" / "files-7.js";
  testing::WriteFile(stale, "vestraPart(``);\n");
  const std::unique_ptr<HostFiles> system = SystemHostFiles();
  FaultyHostFiles counted(*system);
  const auto run = [&](HostFiles& files) {
    Platform platform = platform_.platform();
    return RunBulletins("c:\\pcb\\vestra.cfg", "c:\\www\\bulletins", {},
                        Platform{files, platform.clock, platform.display, platform.drives});
  };
  ASSERT_EQ(run(counted).status, 0);
  ASSERT_FALSE(std::filesystem::exists(stale));
  const auto& log = counted.log();
  const auto remove = std::find(log.rbegin(), log.rend(), "Remove");
  ASSERT_NE(remove, log.rend());
  testing::WriteFile(stale, "vestraPart(``);\n");
  FaultyHostFiles failing(*system);
  failing.FailAt(static_cast<long>(log.rend() - remove), HostError::kDenied);
  const BulletinsOutcome outcome = run(failing);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.messages.find("\nvestra-bulletins: files-7.js, a part of an earlier page, "
                                  "cannot be removed: access denied (75)\n"),
            std::string::npos)
      << outcome.messages;
  EXPECT_TRUE(std::filesystem::exists(stale));
  EXPECT_EQ(Output("TOPFILES.TXT"), testing::Expected("TOPFILES.TXT"));
}

TEST(PageDataPart, IsNamedByItsNumberAlone) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {{"files-1.js", 1},  {"files-12.js", 12},   {"files-0.js", 0},
                        {"files-01.js", 0}, {"files-.js", 0},      {"files-1a.js", 0},
                        {"FILES-1.JS", 0},  {"files-1.js.$$$", 0}, {"files-9999999999.js", 0}};
  for (const Case& c : cases) EXPECT_EQ(PageDataPartNumber(c.name), c.number) << c.name;
  EXPECT_EQ(PageDataPartNumber(PageDataPartName(37)), 37);
}

}  // namespace
}  // namespace vestra
