// files.html read back as HTML: every entry once, with the numbers of its note.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bulletins_fixture.h"
#include "html_reader.h"

namespace vestra {
namespace {

using testing::BulletinsBoard;
using testing::HtmlNode;

struct Row {
  std::string name, size, date, description, uploader, downloads;
};

std::string CellText(const HtmlNode& row, const std::string& cls) {
  for (const HtmlNode* cell : row.ChildElements("td")) {
    if (cell->HasClass(cls)) return cell->Text();
  }
  return "<none>";
}

// The rows of the listing tables, by listing heading.
std::vector<std::pair<std::string, std::vector<Row>>> ListingRows(const HtmlNode& root) {
  std::vector<std::pair<std::string, std::vector<Row>>> listings;
  for (const HtmlNode* section : root.FindAll(
           [](const HtmlNode& n) { return n.tag == "section" && n.HasClass("listing"); })) {
    std::vector<Row> rows;
    for (const HtmlNode* body : section->FindTag("tbody")) {
      for (const HtmlNode* tr : body->ChildElements("tr")) {
        rows.push_back({CellText(*tr, "name"), CellText(*tr, "size"), CellText(*tr, "date"),
                        CellText(*tr, "desc"), CellText(*tr, "up"), CellText(*tr, "dl")});
      }
    }
    listings.emplace_back(section->FindTag("h2").at(0)->Text(), rows);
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
  }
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

TEST_F(Page, NeedsNothingFromOutside) {
  for (const HtmlNode* node : root_->FindAll([](const HtmlNode&) { return true; })) {
    EXPECT_FALSE(node->Has("src")) << node->tag;
    if (node->Has("href")) {
      EXPECT_EQ(node->Attribute("href").substr(0, 1), "#");
    }
    EXPECT_NE(node->tag, "link");
    EXPECT_NE(node->tag, "img");
  }
  EXPECT_EQ(html_.find("http"), std::string::npos);
  EXPECT_EQ(html_.find("@import"), std::string::npos);
}

TEST_F(Page, HoldsEveryEntryOnceWithTheNumbersOfItsNote) {
  const auto listings = ListingRows(*root_);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].first, "Games and Fun");
  EXPECT_EQ(listings[1].first, "c:\\pcb\\upload\\dir2");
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
  for (const auto& [heading, rows] : listings) {
    for (const Row& row : rows) {
      got.push_back({row.name, row.size, row.date, row.uploader, row.downloads});
    }
  }
  EXPECT_EQ(got, expected);
}

TEST_F(Page, ShowsTheDescriptionWithItsContinuationLinesAsUnicode) {
  const auto listings = ListingRows(*root_);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].second.at(0).description,
            "First file, inside the window\nTwo lines of text");
  // CP437 0x82 is U+00E9; the markup bytes are text.
  EXPECT_EQ(listings[0].second.at(3).description, "A tie, \xC3\xA9t\xC3\xA9 <&> with ALPHA");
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
  ASSERT_EQ(root_->FindTag("script").size(), 1u);
  EXPECT_NE(root_->FindTag("script")[0]->Text().find("#q="), std::string::npos);
}

// A listing's parts in the page's order: each heading as "h3 TEXT", each line of text as
// "p TEXT", each row as "NAME|DATE|DESCRIPTION|UPLOADER|DOWNLOADS".
std::vector<std::string> PartsOf(const HtmlNode& section) {
  std::vector<std::string> parts;
  for (const HtmlNode* node : section.FindAll([](const HtmlNode& n) {
         return n.tag == "h3" || n.tag == "p" || (n.tag == "tr" && n.parent->tag == "tbody");
       })) {
    if (node->tag == "tr") {
      parts.push_back(CellText(*node, "name") + "|" + CellText(*node, "date") + "|" +
                      CellText(*node, "desc") + "|" + CellText(*node, "up") + "|" +
                      CellText(*node, "dl"));
    } else {
      parts.push_back(node->tag + " " + node->Text());
    }
  }
  return parts;
}

std::vector<std::pair<std::string, std::vector<std::string>>> ListingParts(const HtmlNode& root) {
  std::vector<std::pair<std::string, std::vector<std::string>>> listings;
  for (const HtmlNode* section : root.FindAll(
           [](const HtmlNode& n) { return n.tag == "section" && n.HasClass("listing"); })) {
    listings.emplace_back(section->FindTag("h2").at(0)->Text(), PartsOf(*section));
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
  EXPECT_EQ(ListingParts(*root), expected);
  // Dates sort by the day they name, whichever way they are written.
  const auto dates = root->FindAll([](const HtmlNode& n) { return n.HasClass("date"); });
  ASSERT_FALSE(dates.empty());
  EXPECT_EQ(dates.at(0)->Attribute("data-v"), "19850510");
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
  const auto listings = ListingParts(*root);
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

}  // namespace
}  // namespace vestra
