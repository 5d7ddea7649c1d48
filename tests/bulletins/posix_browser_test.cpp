// files.html in a real browser: headless Chromium runs the page's script, and the DOM it
// leaves after "#q=TEXT" holds only the rows that match. A screenshot of the page at a
// phone's width is left in the build folder (bulletins-page.png) for a person to look at.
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
                                     const std::filesystem::path& page = {}) {
    const std::string dom = RunBrowser(fragment, {"--dump-dom"}, page);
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

// The names in each table's body, by the id of its section; a hidden section as "hidden".
std::vector<std::string> ShownRows(const HtmlNode& root) {
  std::vector<std::string> shown;
  for (const HtmlNode* section : root.FindTag("section")) {
    std::string line = section->Attribute("id") + (section->Has("hidden") ? " hidden:" : ":");
    for (const HtmlNode* body : section->FindTag("tbody")) {
      for (const HtmlNode* tr : body->ChildElements("tr")) {
        for (const HtmlNode* td : tr->ChildElements("td")) {
          if (td->HasClass("name")) line += " " + td->Text();
        }
      }
    }
    shown.push_back(line);
  }
  return shown;
}

TEST_F(Browser, ShowsEveryRowWithoutASearch) {
  auto root = DomAfter("");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownRows(*root),
            (std::vector<std::string>{"top: BETA.ZIP ALPHA.ZIP GAMMA.ZIP ZETA.ZIP",
                                      "listing1: ALPHA.ZIP BETA.ZIP DELTA.ZIP GAMMA.ZIP ODD.ZIP",
                                      "listing2: ZETA.ZIP EPSILON.ZIP"}));
  // The script has shown the search box.
  const auto search =
      root->FindAll([](const HtmlNode& n) { return n.Attribute("id") == "search"; });
  ASSERT_EQ(search.size(), 1u);
  EXPECT_FALSE(search[0]->Has("hidden"));
}

TEST_F(Browser, KeepsOnlyTheMatchingRowsOfTheSearchInTheAddress) {
  auto root = DomAfter("#q=GAMMA");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownRows(*root), (std::vector<std::string>{"top: GAMMA.ZIP", "listing1: GAMMA.ZIP",
                                                        "listing2 hidden:"}));
}

TEST_F(Browser, SearchesUploadersAndDescriptionsWithoutRegardToCase) {
  auto root = DomAfter("#q=ann%20smith");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownRows(*root),
            (std::vector<std::string>{"top: ALPHA.ZIP ZETA.ZIP", "listing1: ALPHA.ZIP",
                                      "listing2: ZETA.ZIP"}));
  root = DomAfter("#q=%C3%A9t%C3%A9");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownRows(*root), (std::vector<std::string>{"top: GAMMA.ZIP", "listing1: GAMMA.ZIP",
                                                        "listing2 hidden:"}));
}

TEST_F(Browser, SortsATableByTheColumnWhoseHeadingIsClicked) {
  // The page with a script after its own that clicks the heading "Downloads" of the first
  // listing twice: most downloaded first, equal counts in the listing's order.
  std::string html = testing::ReadFile(page_);
  const size_t end = html.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  html.insert(end,
              "<script>var b = document.querySelectorAll('#listing1 th button')[5];"
              "b.click(); b.click();</script>\n");
  const std::filesystem::path clicked = page_.parent_path() / "clicked.html";
  testing::WriteFile(clicked, html);
  auto root = DomAfter("", clicked);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownRows(*root).at(1), "listing1: BETA.ZIP ALPHA.ZIP GAMMA.ZIP DELTA.ZIP ODD.ZIP");
  root = DomAfter("#q=a.zip", clicked);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownRows(*root).at(1), "listing1: BETA.ZIP ALPHA.ZIP GAMMA.ZIP DELTA.ZIP");
}

class ShapesBrowser : public Browser {
 protected:
  ShapesBrowser() : Browser("shapes") {}
};

// Each part of each listing: its heading (or "-"), the names in its table; "hidden" first
// when it is hidden.
std::vector<std::string> ShownParts(const HtmlNode& root) {
  std::vector<std::string> shown;
  for (const HtmlNode* part : root.FindAll([](const HtmlNode& n) { return n.HasClass("part"); })) {
    const auto heading = part->FindTag("h3");
    std::string line = std::string(part->Has("hidden") ? "hidden " : "") +
                       (heading.empty() ? "-" : heading[0]->Text()) + ":";
    for (const HtmlNode* td : part->FindAll([](const HtmlNode& n) { return n.HasClass("name"); })) {
      line += " " + td->Text();
    }
    shown.push_back(line);
  }
  return shown;
}

TEST_F(ShapesBrowser, ASearchHidesThePartsAndListingsWithoutAMatch) {
  auto root = DomAfter("");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownParts(*root), (std::vector<std::string>{
                                   "-: ALPHA.ZIP BETA.ZIP GAMMA.ZIP", "** Utilities **: GAMMA.ARC",
                                   "-: DELTA.ZIP EPSILON.ZIP ZETA.ZIP", "-: OMEGA.ZIP PSI.ZIP"}));
  root = DomAfter("#q=.arc");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ShownParts(*root), (std::vector<std::string>{"hidden -:", "** Utilities **: GAMMA.ARC",
                                                         "hidden -:", "hidden -:"}));
  EXPECT_EQ(ShownRows(*root), (std::vector<std::string>{"top: GAMMA.ARC", "listing1: GAMMA.ARC",
                                                        "listing2 hidden:", "listing3 hidden:"}));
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
