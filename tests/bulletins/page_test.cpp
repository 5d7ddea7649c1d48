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

}  // namespace
}  // namespace vestra
