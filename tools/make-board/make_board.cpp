// Writes a large board for timing runs: N file-directory listings of M lines each, a
// transaction log of R records and the config file that names the listings, in the
// bytes the board keeps (CR LF, code page 437). The same seed gives the same board.
//
//   make-board [--listings N] [--lines M] [--records R] [--seed S] [--crowd C]
//              [--only-kept] [--mixed-case] --out DIR
//
// --crowd C puts C other files beside the listings and in DIR (the working folder), as on
// a board that keeps its uploads and years of logs there. --only-kept leaves out the
// empty lines and bar lines between entries, so that every line after the header is one
// a pass keeps. --mixed-case spells the listings' files and folders on disk in mixed
// case (Gen/Dir1) while the config file spells them as the board does.
//
// DIR receives c/pcb/vestra.cfg, c/pcb/main/download.txt and c/pcb/gen/dir1..dirN, and
// a file command-line holding the two arguments for VESTRA (run it in DIR with
// VESTRA_DRIVE_C=DIR/c).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMostListings = 100;  // the config file holds at most 100 paths
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kContinuation = "                               | ";

/// splitmix64: the same numbers on every host and library, unlike std:: distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  /// 0 to bound - 1.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }
  /// True about once in n.
  bool OneIn(int n) { return Below(n) == 0; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

struct Options {
  int listings = 20;
  int lines = 50000;
  int records = 500;
  uint64_t seed = 1;
  int crowd = 0;
  bool only_kept = false;
  bool mixed_case = false;
  std::string out;
};

constexpr const char* kExtensions[] = {"ZIP", "ALB", "EXE", "DAT", "PAK",
                                       "BIN", "TXT", "GIF", "COM"};
constexpr const char* kWords[] = {
    "game",
    "utility",
    "door",
    "ANSI",
    "editor",
    "BBS",
    "shareware",
    "version",
    "with",
    "for",
    "the",
    "new",
    "fast",
    "archiver",
    "EGA",
    "CGA",
    "VGA",
    "tool",
    "sysop",
    "file",
    "player",
    "music",
    "adventure",
    "chess",
    "a",
    "and",
    "of",
    "disk",
    "cache",
    "menu",
    "shell",
    "source",
    "Pascal",
    "BASIC",
    "C",
    "demo",
    "terminal",
    "modem",
    "protocol",
    "transfer",
    "upgrade",
    "patch",
    "fix",
    "docs",
    "registered",
    "graphics",
    "font",
    "printer",
    "caf\x82",
    "men\xA3",
    "\xA8Qu\x82?",
    "Gr\x81\xE1"
    "e",
    "\xAE"
    "best"
    "\xAF",
    "\x9C"
    "5",
};
constexpr const char* kTitles[] = {
    "Games and Amusements", "Utilities",   "Communications",  "Programming",
    "Graphics and Art",     "Business",    "Music and Sound", "Sysop Tools",
    "Text and Documents",   "New Uploads", "Door Programs",   "Archivers",
};
constexpr const char* kFirstNames[] = {"ANN", "BEN", "CAL", "DON", "EVE", "FAY", "GUS",
                                       "HAL", "IVY", "JOE", "KIM", "LEO", "MAY", "NED",
                                       "OLA", "PAT", "RAY", "SUE", "TOM", "VAL"};
constexpr const char* kLastNames[] = {"SMITH", "JONES", "WHITE", "BLACK", "GREEN",
                                      "BROWN", "GRAY",  "REED",  "STONE", "WOOD"};
constexpr const char* kBauds[] = {"1200", "2400", "9600", "14400"};

/// How one entry of a listing is laid out: its description lines after the first, its
/// note (none, or one of the forms VESTRA writes), and what stands before it.
struct EntryShape {
  int more_lines = 0;  // 0 to 3 continuation lines after the entry line
  int note = 0;        // 0 none, 1 upload, 2 upload and downloads, 3 downloads, 4 kept count
  bool bar_before = false;
  bool empty_before = false;
  int line_count() const {
    return 1 + more_lines + (note != 0 ? 1 : 0) + (bar_before ? 1 : 0) + (empty_before ? 1 : 0);
  }
};

EntryShape RandomShape(Random& random, bool only_kept) {
  EntryShape shape;
  static constexpr int kMoreLines[] = {0, 0, 0, 1, 1, 1, 2, 2, 3};
  shape.more_lines = random.Pick(kMoreLines);
  if (random.Below(10) < 3) shape.note = 1 + random.Below(4);
  shape.bar_before = random.OneIn(150) && !only_kept;
  shape.empty_before = random.OneIn(300) && !only_kept;
  return shape;
}

std::string UserName(Random& random) {
  return std::string(random.Pick(kFirstNames)) + " " + random.Pick(kLastNames);
}

std::string Date(Random& random) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-89", 1 + random.Below(12), 1 + random.Below(28));
  return text;
}

std::string Description(Random& random, size_t width) {
  std::string text;
  int words = 3 + random.Below(8);
  for (int i = 0; i < words; ++i) {
    std::string_view word = random.Pick(kWords);
    if (!text.empty() && text.size() + 1 + word.size() > width) break;
    if (!text.empty()) text += ' ';
    text += word;
  }
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

std::string Centred(std::string_view title) {
  return std::string((80 - title.size()) / 2, ' ') + std::string(title);
}

/// Names of count different keys (what comes before the "."), sorted as the board sorts
/// its listings.
std::vector<std::string> SortedNames(Random& random, size_t count) {
  static constexpr char kNameBytes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> keys;
  while (keys.size() < count) {
    size_t missing = count - keys.size();
    for (size_t i = 0; i < missing + missing / 8 + 8; ++i) {
      std::string key;
      size_t length = 4 + static_cast<size_t>(random.Below(5));
      while (key.size() < length) key += kNameBytes[random.Below(36)];
      keys.push_back(std::move(key));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  }
  // Drop the surplus evenly so the names stay spread over the whole alphabet.
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string& key = keys[i * keys.size() / count];
    names.push_back(key + "." + random.Pick(kExtensions));
  }
  return names;
}

std::string NoteText(Random& random, int form) {
  std::string count = std::to_string(1 + random.Below(40));
  switch (form) {
    case 1:
      return "U/L - " + UserName(random);
    case 2:
      return "U/L - " + UserName(random) + ", D/L  " + count;
    case 3:
      return "D/L  " + count;
    default:
      // An upload posted over a downloads note keeps the old count with its blanks.
      return "U/L - " + UserName(random) + ", D/L   " + count;
  }
}

void AppendLine(std::string& out, std::string_view line) {
  out += line;
  out += kLineEnd;
}

/// One listing of about line_count lines (the last entry may run a line or two over).
/// Returns the file names it holds.
std::vector<std::string> WriteListing(Random& random, const fs::path& path, int line_count,
                                      int number, bool only_kept) {
  std::vector<EntryShape> shapes;
  int lines = 2;  // title and rule
  while (lines < line_count) {
    shapes.push_back(RandomShape(random, only_kept));
    lines += shapes.back().line_count();
  }
  std::vector<std::string> names = SortedNames(random, shapes.size());

  std::ofstream file(path, std::ios::binary);
  std::string out;
  AppendLine(out, Centred(random.Pick(kTitles)));
  AppendLine(out, number % 2 == 0 ? std::string(72, '\xC4') : std::string(72, '-'));
  char entry[160];
  for (size_t i = 0; i < shapes.size(); ++i) {
    const EntryShape& shape = shapes[i];
    if (shape.empty_before) AppendLine(out, "");
    if (shape.bar_before) AppendLine(out, "|" + std::string(40, '-') + "|");
    std::snprintf(entry, sizeof entry, "%-12s%7d  %s  %s", names[i].c_str(),
                  100 + random.Below(900000), Date(random).c_str(),
                  Description(random, 44).c_str());
    AppendLine(out, entry);
    for (int more = 0; more < shape.more_lines; ++more) {
      AppendLine(out, std::string(kContinuation) + Description(random, 44));
    }
    if (shape.note != 0) AppendLine(out, std::string(kContinuation) + NoteText(random, shape.note));
    if (out.size() > (1 << 20)) {
      file.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::cerr << "make-board: cannot write " << path << "\n";
    std::exit(1);
  }
  return names;
}

/// The log: uploads and downloads of files picked from the listings, and now and then
/// of a file that no listing holds.
void WriteLog(Random& random, const fs::path& path, const std::vector<std::string>& pool,
              int records) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    std::string name = pool.empty() || random.OneIn(10)
                           ? "NEW" + std::to_string(random.Below(100000)) + ".ZIP"
                           : pool[static_cast<size_t>(random.Below(static_cast<int>(pool.size())))];
    char record[200];
    std::snprintf(record, sizeof record, "%s,%s,%s,%02d:%02d,%s,%d,%s,OK",
                  random.Below(10) < 3 ? "(U)" : "(D)", UserName(random).c_str(),
                  Date(random).c_str(), random.Below(24), random.Below(60), name.c_str(),
                  100 + random.Below(900000), random.Pick(kBauds));
    AppendLine(out, record);
  }
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::cerr << "make-board: cannot write " << path << "\n";
    std::exit(1);
  }
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) {
    std::cerr << "make-board: cannot write " << path << "\n";
    std::exit(1);
  }
}

std::optional<long long> Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0) return std::nullopt;
  return value;
}

[[noreturn]] void Usage() {
  std::cerr << "usage: make-board [--listings N] [--lines M] [--records R] [--seed S]\n"
               "                  [--crowd C] [--only-kept] [--mixed-case] --out DIR\n"
               "  N listings (1 to 100, default 20) of M lines (default 50000), a log of R\n"
               "  records (default 500); the same seed (default 1) gives the same board.\n"
               "  C other files beside the listings and in DIR; only lines a pass keeps\n"
               "  after the header; the listings spelt in mixed case on disk.\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--only-kept" || flag == "--mixed-case") {
      (flag == "--only-kept" ? options.only_kept : options.mixed_case) = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (flag == "--out") {
      options.out = value;
      continue;
    }
    std::optional<long long> number = Number(value);
    if (!number) Usage();
    if (flag == "--listings") {
      options.listings = static_cast<int>(*number);
    } else if (flag == "--lines") {
      options.lines = static_cast<int>(*number);
    } else if (flag == "--records") {
      options.records = static_cast<int>(*number);
    } else if (flag == "--seed") {
      options.seed = static_cast<uint64_t>(*number);
    } else if (flag == "--crowd") {
      options.crowd = static_cast<int>(*number);
    } else {
      Usage();
    }
  }
  if (options.out.empty() || options.listings < 1 || options.listings > kMostListings ||
      options.lines < 3 || options.lines > 100000000 || options.records > 1000000 ||
      options.crowd > 1000000) {
    Usage();
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  Random random(options.seed);
  const fs::path drive = fs::path(options.out) / "c";
  const fs::path pcb = drive / "pcb";
  const fs::path gen = pcb / (options.mixed_case ? "Gen" : "gen");
  std::error_code error;
  fs::create_directories(gen, error);
  fs::create_directories(pcb / "main", error);
  if (error) {
    std::cerr << "make-board: cannot make " << pcb << ": " << error.message() << "\n";
    return 1;
  }

  std::string config;
  std::vector<std::string> pool;
  // Each listing gives the log about its share of files; more than the log can use, so
  // the log's files are spread over every listing.
  const size_t picks_per_listing = static_cast<size_t>(options.records) / 2 + 1;
  for (int number = 1; number <= options.listings; ++number) {
    std::string name = "dir" + std::to_string(number);
    std::string disk_name = options.mixed_case ? "Dir" + std::to_string(number) : name;
    std::vector<std::string> names =
        WriteListing(random, gen / disk_name, options.lines, number, options.only_kept);
    for (size_t i = 0; i < picks_per_listing && !names.empty(); ++i) {
      pool.push_back(names[static_cast<size_t>(random.Below(static_cast<int>(names.size())))]);
    }
    config += "c:\\pcb\\gen\\" + name + std::string(kLineEnd);
  }
  WriteText(pcb / "vestra.cfg", config);
  WriteLog(random, pcb / "main" / "download.txt", pool, options.records);
  // Other files: names that sort among the listings' and the program's own.
  for (int i = 0; i < options.crowd; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "upload%06d.zip", i);
    WriteText(gen / name, "");
    std::snprintf(name, sizeof name, "log%06d.txt", i);
    WriteText(fs::path(options.out) / name, "");
  }
  WriteText(fs::path(options.out) / "command-line",
            "c:\\pcb\\vestra.cfg c:\\pcb\\main\\download.txt\n");
  return 0;
}
