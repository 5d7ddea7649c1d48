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

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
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
// first, the sections the search hides, each as "ID hidden" when it is. Rows drawn from
// the middle of a listing begin under "...:".
std::vector<std::string> Shown(const HtmlNode& root) {
  std::vector<std::string> shown;
  for (const HtmlNode* section : root.FindTag("section")) {
    if (section->Attribute("id") != "files" && section->Has("hidden")) {
      shown.push_back(section->Attribute("id") + " hidden");
    }
  }
  bool rows = false;
  for (const HtmlNode* row : root.FindAll([](const HtmlNode& n) { return n.HasClass("r"); })) {
    if (!rows && row->HasClass("e")) shown.push_back("...:");
    rows = true;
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

// A listing of the board maker's as a reader sees it: its title (the first line) and the
// names of its entries (a line that begins with a name and has a size after it).
struct MadeListing {
  std::string title;
  std::vector<std::string> names;
};

MadeListing ReadMadeListing(const std::filesystem::path& path) {
  MadeListing listing;
  std::istringstream lines(testing::ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (listing.title.empty()) {
      listing.title = line.substr(std::min(line.find_first_not_of(' '), line.size()));
      continue;
    }
    if (line.empty() || line[0] == ' ' || line[0] == '|') continue;
    std::istringstream words(line);
    std::string name, size;
    words >> name >> size;
    if (!size.empty() && size.find_first_not_of("0123456789,") == std::string::npos) {
      listing.names.push_back(name);
    }
  }
  return listing;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The board of 100 listings and about 100,000 entries that bench/page-board times, made
// by the board maker and written by the program; the first listing and the last as a
// reader sees them.
class LargeBoardBrowser : public Browser {
 protected:
  void SetUp() override {
    Browser::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string maker = std::string(VESTRA_BUILD_DIR) + "/make-board";
    ASSERT_EQ(access(maker.c_str(), X_OK), 0) << maker << " is built with the programs";
    board_ = scratch_.path() / "large";
    const testing::ProgramOutcome made =
        testing::RunProgram(maker, scratch_.path(),
                            {"--listings", "100", "--lines", "2430", "--records", "500", "--seed",
                             "1989", "--out", board_.string()},
                            {});
    ASSERT_EQ(made.status, 0) << made.screen;
    testing::TestPlatform platform({{'C', (board_ / "c").string()}});
    platform.clock() = testing::FakeClock(testing::kRunDate);
    std::filesystem::create_directories(board_ / "c" / "www");
    const BulletinsOutcome outcome =
        RunBulletins("c:\\pcb\\vestra.cfg", "c:\\www\\files", {}, platform.platform());
    ASSERT_EQ(outcome.status, 0) << outcome.messages;
    ASSERT_EQ(outcome.listings, 100);
    ASSERT_GT(outcome.entries, 100000);
    large_page_ = board_ / "c" / "www" / "files" / "files.html";
    first_ = ReadMadeListing(board_ / "c" / "pcb" / "gen" / "dir1");
    last_ = ReadMadeListing(board_ / "c" / "pcb" / "gen" / "dir100");
    ASSERT_GT(first_.names.size(), 5u);
    ASSERT_GT(last_.names.size(), 5u);
  }

  // The page after a script of the test's, run once the page is in, that leaves what it
  // found in the DOM as the text of <pre id="probe">.
  std::unique_ptr<HtmlNode> LargeDomAfter(const std::string& fragment, const std::string& name,
                                          const std::string& script = "") {
    const std::string probe =
        "var probe = document.createElement('pre'); probe.id = 'probe'; probe.textContent = '';" +
        script + "document.body.appendChild(probe);";
    return DomAfter(fragment, PageWith(large_page_, name, probe));
  }

  // "L TITLE (N files):" and the names after it, as Shown gives a listing.
  static std::string ListingLine(const MadeListing& listing,
                                 const std::vector<std::string>& names) {
    std::string line =
        "L " + listing.title + " (" + std::to_string(listing.names.size()) + " files):";
    for (const std::string& name : names) line += " " + name;
    return line;
  }

  static std::string Probe(const HtmlNode& root) {
    const auto probe = root.FindAll([](const HtmlNode& n) { return n.Attribute("id") == "probe"; });
    return probe.size() == 1 ? probe[0]->Text() : "<no #probe>";
  }

  std::filesystem::path board_;
  std::filesystem::path large_page_;
  MadeListing first_;
  MadeListing last_;
};

std::vector<std::string> FirstOf(const std::vector<std::string>& names, size_t count) {
  return std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(count));
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

TEST_F(LargeBoardBrowser, OpensAtTheFirstListingAndSortsItsTable) {
  auto root = LargeDomAfter("", "opened.html");
  ASSERT_NE(root, nullptr);
  std::vector<std::string> shown = Shown(*root);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(StartsWith(shown[0], ListingLine(first_, FirstOf(first_.names, 5)) + " "))
      << shown[0].substr(0, 200);
  EXPECT_EQ(FoundText(*root), "");
  // The names clicked twice: the first listing's table from its last name down.
  root = LargeDomAfter("", "sorted.html",
                       "var b = document.querySelector('#bar [data-k=\"0\"]'); b.click(); "
                       "b.click();");
  ASSERT_NE(root, nullptr);
  shown = Shown(*root);
  ASSERT_FALSE(shown.empty());
  std::vector<std::string> down = first_.names;
  std::stable_sort(down.begin(), down.end(),
                   [](const std::string& a, const std::string& b) { return Lower(a) > Lower(b); });
  EXPECT_TRUE(StartsWith(shown[0], ListingLine(first_, FirstOf(down, 5)) + " "))
      << shown[0].substr(0, 200);
}

TEST_F(LargeBoardBrowser, ASearchFindsEntriesOfTheFirstListingAndTheLast) {
  // Names the board holds once, in any field: each search finds its one entry.
  std::string board;
  for (int i = 1; i <= 100; ++i) {
    board += testing::ReadFile(board_ / "c" / "pcb" / "gen" / ("dir" + std::to_string(i)));
  }
  board = Lower(board);
  const std::vector<std::string> hidden = {"top hidden", "new hidden", "listings hidden"};
  struct Case {
    const MadeListing& listing;
    std::string name;
  };
  const Case cases[] = {{first_, first_.names[1]}, {last_, last_.names[last_.names.size() - 2]}};
  for (const Case& c : cases) {
    const std::string name = Lower(c.name);
    ASSERT_EQ(board.find(name), board.rfind(name)) << c.name << " is on the board more than once";
    auto root = LargeDomAfter("#q=" + c.name, "searched.html");
    ASSERT_NE(root, nullptr);
    std::vector<std::string> want = hidden;
    want.push_back("L " + c.listing.title + " (" + std::to_string(c.listing.names.size()) +
                   " files): " + c.name);
    EXPECT_EQ(Shown(*root), want) << c.name;
    EXPECT_EQ(FoundText(*root), "1 file found") << c.name;
  }
}

TEST_F(LargeBoardBrowser, TheLastListingsAddressShowsItsRowsBelowTheColumnHeadings) {
  // Where the listing's line stands in the window, and the bottom of the column headings
  // that stay above the rows.
  auto root = LargeDomAfter(
      "#listing100", "listing.html",
      "var rows = document.querySelectorAll('#rows .l'), at = 'none';"
      "for (var i = 0; i < rows.length; ++i) {"
      "  if (rows[i].textContent.indexOf(' (" +
          std::to_string(last_.names.size()) +
          " files)') > 0) at = Math.round(rows[i].getBoundingClientRect().top);"
          "}"
          "probe.textContent = at + ' ' + "
          "Math.round(document.getElementById('bar').getBoundingClientRect().bottom);");
  ASSERT_NE(root, nullptr);
  const std::vector<std::string> shown = Shown(*root);
  const auto line = std::find_if(shown.begin(), shown.end(), [&](const std::string& l) {
    return StartsWith(l, ListingLine(last_, FirstOf(last_.names, 5)) + " ");
  });
  ASSERT_NE(line, shown.end()) << (shown.empty() ? "" : shown[0].substr(0, 200));
  std::istringstream probe(Probe(*root));
  int at = -1, bar = -1;
  probe >> at >> bar;
  ASSERT_FALSE(probe.fail()) << Probe(*root);
  // The listing's line is the first one under the headings, none of it behind them.
  EXPECT_GE(at, bar) << Probe(*root);
  EXPECT_LT(at, bar + 20) << Probe(*root);
}

TEST_F(LargeBoardBrowser, ScrollingToTheEndShowsTheBoardsLastEntry) {
  auto root = LargeDomAfter(
      "", "scrolled.html",
      "window.scrollTo(0, document.documentElement.scrollHeight);"
      "window.dispatchEvent(new Event('resize'));"
      "var all = document.querySelectorAll('#rows .r'), row = all[all.length - 1];"
      "var box = row.getBoundingClientRect();"
      "probe.textContent = (box.bottom <= window.innerHeight && box.top >= 0) ? 'in view' : "
      "'out of view';");
  ASSERT_NE(root, nullptr);
  const std::vector<std::string> shown = Shown(*root);
  ASSERT_FALSE(shown.empty());
  // The last listing's last rows, in its order, the board's last entry in the window.
  std::string want;
  for (size_t i = last_.names.size() - 5; i < last_.names.size(); ++i) want += " " + last_.names[i];
  const std::string& end = shown.back();
  ASSERT_GE(end.size(), want.size());
  EXPECT_EQ(end.substr(end.size() - want.size()), want);
  EXPECT_EQ(Probe(*root), "in view");
}

TEST_F(LargeBoardBrowser, DrawsTheFirstScreenOfTheListFromTheFirstPartOfItsData) {
  // The second part of the data tells, before it hands its lines over, what the list
  // showed from the first.
  const std::filesystem::path second = large_page_.parent_path() / "files-2.js";
  ASSERT_TRUE(std::filesystem::exists(large_page_.parent_path() / "files-3.js"));
  testing::WriteFile(second,
                     "window.between = document.querySelectorAll('#rows .e').length + ' rows, "
                     "search ' + (document.getElementById('found').textContent || 'none');\n" +
                         testing::ReadFile(second));
  const std::string probe = "probe.textContent = window.between;";
  auto root = LargeDomAfter("", "probed.html", probe);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(Probe(*root).find(" rows, search none"), std::string::npos) << Probe(*root);
  EXPECT_NE(Probe(*root).rfind("0 rows", 0), 0u) << Probe(*root);
  // The whole list once every part is in.
  EXPECT_TRUE(StartsWith(Shown(*root).at(0), ListingLine(first_, FirstOf(first_.names, 5))));
  // A search in the address waits for them all.
  root = LargeDomAfter("#q=zzzz", "probed.html", probe);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Probe(*root), "0 rows, search none");
}

}  // namespace
}  // namespace vestra
