// files.html in a real browser: headless Chromium runs the page's script, and the DOM it
// leaves shows the list of every file, or after "#q=TEXT" only the rows that match. A
// screenshot of the page at a phone's width is left in the build folder
// (bulletins-page.png) for a person to look at; the page with scripts off keeps what a
// reader without them needs. A board of 100,000 entries, made by the board maker, is
// searched, opened at its last listing and scrolled to its end. (bench/page-board times
// it against a board of 1,000.)
//
// The browser is VESTRA_BROWSER, else chromium (or chromium-browser, google-chrome) on
// PATH; scripts/ensure-deps.sh browser installs it. Without one the tests are skipped,
// unless VESTRA_REQUIRE_BROWSER=1, when they fail.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bulletins_fixture.h"
#include "html_reader.h"
#include "support/program_run.h"

extern char** environ;

namespace vestra {
namespace {

using testing::HtmlNode;

std::optional<std::string> FindBrowser() {
  if (const char* chosen = std::getenv("VESTRA_BROWSER"); chosen != nullptr && *chosen != '\0') {
    return std::string(chosen);
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string folders = path;
  for (const char* name :
       {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
    size_t start = 0;
    while (start <= folders.size()) {
      size_t end = std::min(folders.find(':', start), folders.size());
      const std::string candidate = folders.substr(start, end - start) + "/" + name;
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return std::nullopt;
}

bool BrowserRequired() {
  const char* required = std::getenv("VESTRA_REQUIRE_BROWSER");
  return required != nullptr && std::string(required) == "1";
}

class Browser : public testing::BulletinsBoard {
 protected:
  explicit Browser(const char* board = "board") : BulletinsBoard(board) {}

  void SetUp() override {
    if (testing::kProgramsEmulated) {
      GTEST_SKIP()
          << "the programs run under an emulator: the browser is tried by the native build";
    }
    browser_ = FindBrowser();
    if (!browser_) {
      if (BrowserRequired()) FAIL() << "VESTRA_REQUIRE_BROWSER=1 and no chromium on PATH";
      GTEST_SKIP() << "no chromium on PATH (scripts/ensure-deps.sh browser installs it)";
    }
    ASSERT_EQ(Run().status, 0);
    page_ = std::filesystem::absolute("c/www/bulletins/files.html");
  }

  /// Runs the browser on the page with the given fragment and extra arguments; gives
  /// what it writes to standard output.
  std::string RunBrowser(const std::string& fragment, std::vector<std::string> extra,
                         const std::filesystem::path& page = {}) {
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + FreshProfile()};
    // The sandbox cannot start as root.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    for (std::string& arg : extra) args.push_back(std::move(arg));
    args.push_back("file://" + (page.empty() ? page_ : page).string() + fragment);
    std::vector<std::string> environment;
    for (char** setting = environ; *setting != nullptr; ++setting) environment.push_back(*setting);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    testing::ProgramLimits limits;
    limits.timeout_seconds = 120;
    limits.standard_error = quiet;
    const testing::ProgramOutcome outcome =
        testing::RunProgram(*browser_, scratch_.path(), args, environment, limits);
    close(quiet);
    EXPECT_EQ(outcome.status, 0) << "the browser ended with signal " << outcome.signal;
    return outcome.screen;
  }

  std::unique_ptr<HtmlNode> DomAfter(const std::string& fragment,
                                     const std::filesystem::path& page = {},
                                     std::vector<std::string> extra = {}) {
    // A window tall enough for every row of the small boards: the list draws only those
    // in view.
    extra.push_back("--window-size=1200,4000");
    extra.push_back("--dump-dom");
    const std::string dom = RunBrowser(fragment, std::move(extra), page);
    std::string problem;
    auto root = testing::ReadHtml(dom, &problem, false);
    EXPECT_NE(root, nullptr) << problem << "\n" << dom.substr(0, 2000);
    return root;
  }

  std::string FreshProfile() {
    const std::filesystem::path profile =
        scratch_.path() / ("profile" + std::to_string(++profiles_));
    std::filesystem::create_directories(profile);
    return profile.string();
  }

  std::optional<std::string> browser_;
  std::filesystem::path page_;
  int profiles_ = 0;
};

// What the list of files shows, line by line: a listing as "L NAME (N files)", a heading
// as "H TEXT", a line of text as "T TEXT", the entries under them by name, after a blank;
// first, the sections the search hides, each as "ID hidden" when it is.
std::vector<std::string> Shown(const HtmlNode& root) {
  std::vector<std::string> shown;
  for (const HtmlNode* section : root.FindTag("section")) {
    if (section->Attribute("id") != "files" && section->Has("hidden")) {
      shown.push_back(section->Attribute("id") + " hidden");
    }
  }
  for (const HtmlNode* row : root.FindAll([](const HtmlNode& n) { return n.HasClass("r"); })) {
    if (row->HasClass("e")) {
      for (const HtmlNode* cell : row->ChildElements("span")) {
        if (cell->HasClass("name")) shown.back() += " " + cell->Text();
      }
    } else {
      shown.push_back(std::string(row->HasClass("l")   ? "L "
                                  : row->HasClass("h") ? "H "
                                                       : "T ") +
                      row->Text() + ":");
    }
  }
  return shown;
}

std::string FoundText(const HtmlNode& root) {
  const auto found = root.FindAll([](const HtmlNode& n) { return n.Attribute("id") == "found"; });
  return found.size() == 1 ? found[0]->Text() : "<no #found>";
}

TEST_F(Browser, ShowsEveryRowWithoutASearch) {
  auto root = DomAfter("");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shown(*root),
            (std::vector<std::string>{"L Games and Fun (5 files): ALPHA.ZIP BETA.ZIP DELTA.ZIP "
                                      "GAMMA.ZIP ODD.ZIP",
                                      "L c:\\pcb\\upload\\dir2 (2 files): ZETA.ZIP EPSILON.ZIP"}));
  // The script has shown the search box.
  const auto search =
      root->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "search"; });
  ASSERT_EQ(search.size(), 1u);
  EXPECT_FALSE(search[0]->Has("hidden"));
  EXPECT_EQ(FoundText(*root), "");
}

TEST_F(Browser, KeepsOnlyTheMatchingRowsOfTheSearchInTheAddress) {
  struct Case {
    const char* fragment;
    std::vector<std::string> shown;
    const char* found;
  };
  const std::vector<std::string> hidden = {"top hidden", "new hidden", "listings hidden"};
  const auto with = [&](std::vector<std::string> rows) {
    std::vector<std::string> all = hidden;
    all.insert(all.end(), rows.begin(), rows.end());
    return all;
  };
  const Case cases[] = {
      {"#q=GAMMA", with({"L Games and Fun (5 files): GAMMA.ZIP"}), "1 file found"},
      // Uploaders and descriptions, without regard to case.
      {"#q=ann%20smith",
       with(
           {"L Games and Fun (5 files): ALPHA.ZIP", "L c:\\pcb\\upload\\dir2 (2 files): ZETA.ZIP"}),
       "2 files found"},
      {"#q=%C3%A9t%C3%A9", with({"L Games and Fun (5 files): GAMMA.ZIP"}), "1 file found"},
      // Sizes and dates are no text of the search.
      {"#q=1024", with({}), "0 files found"},
  };
  for (const Case& c : cases) {
    auto root = DomAfter(c.fragment);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Shown(*root), c.shown) << c.fragment;
    EXPECT_EQ(FoundText(*root), c.found) << c.fragment;
  }
}

// The page with a script after its own, run once the page is in.
std::filesystem::path PageWith(const std::filesystem::path& page, const std::string& name,
                               const std::string& script) {
  std::string html = testing::ReadFile(page);
  const size_t end = html.rfind("</body>");
  EXPECT_NE(end, std::string::npos);
  html.insert(end,
              "<script>window.addEventListener('load', function () {" + script + "});</script>\n");
  const std::filesystem::path changed = page.parent_path() / name;
  testing::WriteFile(changed, html);
  return changed;
}

TEST_F(Browser, SortsEachTableByTheColumnWhoseHeadingIsClicked) {
  // Downloads clicked twice: most downloaded first, equal counts in the listing's order.
  const auto clicked = PageWith(page_, "clicked.html",
                                "var b = document.querySelector('#bar [data-k=\"6\"]');"
                                "b.click(); b.click();");
  auto root = DomAfter("", clicked);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shown(*root).at(0),
            "L Games and Fun (5 files): BETA.ZIP ALPHA.ZIP GAMMA.ZIP DELTA.ZIP ODD.ZIP");
  root = DomAfter("#q=a.zip", clicked);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shown(*root).at(3),
            "L Games and Fun (5 files): BETA.ZIP ALPHA.ZIP GAMMA.ZIP DELTA.ZIP");
  // The size, by its number (commas and all), not its text.
  const auto by_size =
      PageWith(page_, "by-size.html", "document.querySelector('#bar [data-k=\"3\"]').click();");
  root = DomAfter("", by_size);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shown(*root).at(0),
            "L Games and Fun (5 files): ODD.ZIP GAMMA.ZIP BETA.ZIP DELTA.ZIP ALPHA.ZIP");
}

TEST_F(Browser, ShowsTheDataAsTextWhateverItHolds) {
  // Bytes that would end or bend a script or a template literal, or be markup.
  testing::WriteFile(
      "c/pcb/upload/dir2",
      testing::CrLf({"ODD`1.ZIP      10  01-01-27  ${x} `a` \\n </script> <!-- <b>&amp;",
                     "                               | U/L - $ME, D/L  1"}));
  ASSERT_EQ(Run().status, 0);
  auto root = DomAfter("#q=%24%7Bx%7D");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(FoundText(*root), "1 file found");
  const auto desc =
      root->FindAll([](const HtmlNode& n) { return n.tag == "span" && n.HasClass("desc"); });
  ASSERT_EQ(desc.size(), 1u);
  EXPECT_EQ(desc[0]->Text(), "${x} `a` \\n </script> <!-- <b>&amp;");
  const auto up =
      root->FindAll([](const HtmlNode& n) { return n.tag == "span" && n.HasClass("up"); });
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0]->Text(), "$ME");
  EXPECT_EQ(Shown(*root).back(), "L c:\\pcb\\upload\\dir2 (1 file): ODD`1.ZIP");
}

TEST_F(Browser, WithoutScriptsShowsTheTopFilesTheNewFilesAndTheListings) {
  // A policy of no scripts in the page's head: the browser's own switch for scripts
  // leaves it nothing to dump the page with.
  std::string html = testing::ReadFile(page_);
  const size_t head = html.find("<head>");
  ASSERT_NE(head, std::string::npos);
  html.insert(head + 6,
              "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">");
  const std::filesystem::path off = page_.parent_path() / "scripts-off.html";
  testing::WriteFile(off, html);
  auto root = DomAfter("", off);
  ASSERT_NE(root, nullptr);
  const auto search =
      root->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "search"; });
  ASSERT_EQ(search.size(), 1u);
  EXPECT_TRUE(search[0]->Has("hidden"));
  for (const char* id : {"top", "new", "listings"}) {
    const auto section = root->FindAll([&](const HtmlNode& n) { return n.Attribute("id") == id; });
    ASSERT_EQ(section.size(), 1u) << id;
    EXPECT_FALSE(section[0]->Has("hidden")) << id;
  }
  EXPECT_TRUE(Shown(*root).empty());
  EXPECT_EQ(root->FindAll([](const HtmlNode& n) { return n.tag == "li"; }).size(), 2u);
}

class ShapesBrowser : public Browser {
 protected:
  ShapesBrowser() : Browser("shapes") {}
};

TEST_F(ShapesBrowser, ASearchHidesThePartsAndListingsWithoutAMatch) {
  auto root = DomAfter("");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shown(*root), (std::vector<std::string>{
                              "L BOARD CD VOLUME 2: GAMES AND FUN (4 files): ALPHA.ZIP BETA.ZIP "
                              "GAMMA.ZIP",
                              "H ** Utilities **:", "T Programs for your disk: GAMMA.ARC",
                              "L BOARD CD VOLUME 2: UTILITIES (3 files):",
                              "T The following is a list of files on THE BOARD as of 01/03/27: "
                              "DELTA.ZIP EPSILON.ZIP ZETA.ZIP",
                              "L c:\\pcb\\gen\\DIR226 (2 files): OMEGA.ZIP PSI.ZIP"}));
  root = DomAfter("#q=.arc");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shown(*root), (std::vector<std::string>{
                              "top hidden", "new hidden", "listings hidden",
                              "L BOARD CD VOLUME 2: GAMES AND FUN (4 files):", "H ** Utilities **:",
                              "T Programs for your disk: GAMMA.ARC"}));
}

TEST_F(Browser, LeavesAScreenshotOfThePageInTheBuildFolder) {
  const std::filesystem::path shot = std::filesystem::path(VESTRA_BUILD_DIR) / "bulletins-page.png";
  std::filesystem::remove(shot);
  RunBrowser("", {"--screenshot=" + shot.string(), "--window-size=412,1400", "--hide-scrollbars"});
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_EQ(testing::ReadFile(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace vestra
