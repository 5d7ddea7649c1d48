#include "nightly/plan/check_listings.h"

#include <algorithm>
#include <map>
#include <set>

#include "posting/entry_key.h"
#include "posting/entry_search.h"
#include "posting/listed_names.h"
#include "posting/listing_lines.h"
#include "posting/summary_index.h"
#include "textio/byte_source.h"

namespace vestra {

namespace {

/// The name as the line shows it: its first word.
std::string ShownName(const Text& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == Text::npos) return {};
  size_t end = std::min(line.find_first_of(" \t", start), line.size());
  return line.substr(start, std::min<size_t>(end - start, kEntryKeyPositions));
}

std::string LineAndName(const ListingSurvey& survey, int number) {
  return std::to_string(number) + " (" +
         ShownName(survey.lines[static_cast<size_t>(number - 1)].text) + ")";
}

/// "4", "4 and 9", "4, 9 and 12".
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

bool IsNameByte(unsigned char byte) {
  static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || byte >= 128 ||
         kPunctuation.find(static_cast<char>(byte)) != std::string_view::npos;
}

/// A line laid out as a file's entry is: a file name (an extension or not), blanks, its
/// size, blanks and a date (07-01-89), whatever its first column holds.
bool LooksLikeFileLine(std::string_view line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  auto run = [&](auto test) {
    size_t start = at;
    while (at < line.size() && test(static_cast<unsigned char>(line[at]))) ++at;
    return at - start;
  };
  auto blanks = [&] { return run([](unsigned char b) { return b == ' '; }) > 0; };
  auto digits = [&] { return run([](unsigned char b) { return b >= '0' && b <= '9'; }); };
  size_t name = run(IsNameByte);
  if (name < 1 || name > 8) return false;
  if (at < line.size() && line[at] == '.') {
    ++at;
    size_t extension = run(IsNameByte);
    if (extension < 1 || extension > 3) return false;
  }
  if (!blanks() || digits() == 0 || !blanks()) return false;
  for (int part = 0; part < 3; ++part) {
    if (part > 0 && (at >= line.size() || (line[at] != '-' && line[at] != '/'))) return false;
    if (part > 0) ++at;
    size_t width = digits();
    if (width != 2 && !(part == 2 && width == 4)) return false;
  }
  return at == line.size() || line[at] == ' ';
}

/// "line 6 (GAME.ZIP)", "lines 4 (GAME.ARC) and 6 (GAME.ZIP)".
std::string LinesAndNames(const ListingSurvey& survey, const std::vector<int>& numbers) {
  std::vector<std::string> named;
  for (int number : numbers) named.push_back(LineAndName(survey, number));
  return (numbers.size() == 1 ? "line " : "lines ") + Joined(named);
}

/// What the posting does with the files found by a key that this listing holds: each
/// pass that holds a line of that key is searched for it, by the key alone.
void FilesFoundByKeyHere(const ListingSurvey& survey, const Text& listing,
                         const FilesFoundByKey& by_key, std::vector<ListingTrap>& traps) {
  std::map<Text, std::vector<int>> entries;
  for (size_t i = 0; i < survey.lines.size(); ++i) {
    const SurveyedLine& line = survey.lines[i];
    if (line.pass == 0 || !IsEntryLine(line.text)) continue;
    Text key = MakeEntryKey(line.text);
    if (by_key.files.count(key) != 0) entries[key].push_back(static_cast<int>(i + 1));
  }
  std::map<Text, std::set<int>> landings;
  for (size_t pass = 0; pass < survey.passes.size(); ++pass) {
    const std::vector<Text> slots = survey.SlotsOf(pass);
    std::set<Text> keys;
    for (size_t slot = 1; slot < slots.size(); ++slot) keys.insert(MakeEntryKey(slots[slot]));
    for (const Text& key : keys) {
      if (by_key.files.count(key) == 0) continue;
      EntryFind find = FindEntry(key, slots, static_cast<int>(slots.size() - 1));
      if (find.found) landings[key].insert(survey.passes[pass][static_cast<size_t>(find.slot - 1)]);
    }
  }
  for (const auto& [key, landed] : landings) {
    const std::vector<int>& lines = entries[key];
    std::vector<Text> elsewhere;
    for (const Text& other : by_key.listings.at(key)) {
      if (other != listing) elsewhere.push_back(other);
    }
    // A file archived anew (GAME.ARC) still reaches the one entry of its old name.
    const bool one_entry = lines.size() == 1 && landed.size() == 1 && *landed.begin() == lines[0];
    if (one_entry && elsewhere.empty()) continue;
    const bool drawn = std::any_of(landed.begin(), landed.end(), [&](int number) {
      return std::find(lines.begin(), lines.end(), number) == lines.end();
    });
    const std::vector<Text>& files = by_key.files.at(key);
    const bool one = files.size() == 1;
    std::string words;
    if (lines.size() > 1) {
      words = LinesAndNames(survey, lines) + " share the name " + key +
              " before the dot: each gets the counts of its own name, but ";
    }
    words += Joined(files) + ", which no listing the night posts holds by " +
             (one ? "its own name, is" : "their own names, are") + " looked up by " + key +
             " alone: " + (one ? "its" : "their") + " counts go to " +
             LinesAndNames(survey, std::vector<int>(landed.begin(), landed.end())) +
             (elsewhere.empty() ? "" : " and to " + Joined(elsewhere) + " as well") +
             (drawn ? " (a line under an entry that begins with that name draws the search)" : "") +
             "; list " + (one ? "it by its own name" : "them by their own names");
    traps.push_back(ListingTrap{lines.empty() ? *landed.begin() : lines.front(), words});
  }
}

void LinesNeverTaken(const ListingSurvey& survey, std::vector<ListingTrap>& traps) {
  for (size_t i = 0; i < survey.lines.size(); ++i) {
    const SurveyedLine& line = survey.lines[i];
    const bool taken = line.pass != 0 && IsEntryLine(line.text);
    if (taken || !LooksLikeFileLine(line.text)) continue;
    const std::string why = BeginsWithBlank(line.text) ? "it begins with a blank"
                            : line.text.front() == '\t'
                                ? "it begins with a tab"
                                : "its first byte is not 0 to 9, A to Z or one of :;<=>?@";
    traps.push_back(ListingTrap{
        static_cast<int>(i + 1),
        "line " + LineAndName(survey, static_cast<int>(i + 1)) +
            " names a file, but the posting never takes it for an entry (" + why +
            "): its downloads go to VESTRA.ERR as not found; write the name in capitals "
            "from the line's first column"});
  }
}

/// An entry whose lines go on into the next pass: its note goes under its last line in
/// its own pass, between its lines.
void EntriesCutByPasses(const ListingSurvey& survey, std::vector<ListingTrap>& traps) {
  for (size_t pass = 1; pass < survey.passes.size(); ++pass) {
    const std::vector<int>& before = survey.passes[pass - 1];
    const std::vector<int>& after = survey.passes[pass];
    if (before.empty() || after.empty() || after.front() != before.back() + 1) continue;
    if (!BeginsWithBlank(survey.lines[static_cast<size_t>(after.front() - 1)].text)) continue;
    // Back over the lines under the entry, as long as they follow one another.
    size_t slot = before.size() - 1;
    while (slot > 0 && before[slot - 1] + 1 == before[slot] &&
           BeginsWithBlank(survey.lines[static_cast<size_t>(before[slot] - 1)].text)) {
      --slot;
    }
    const int entry = before[slot];
    if (!IsEntryLine(survey.lines[static_cast<size_t>(entry - 1)].text)) continue;
    traps.push_back(ListingTrap{
        entry, "the entry at line " + LineAndName(survey, entry) +
                   " goes on past the end of a pass at line " + std::to_string(before.back()) +
                   ": its note goes there, between its lines; give it fewer lines under it"});
  }
}

}  // namespace

FilesFoundByKey FindFilesFoundByKey(RunState& state, const std::vector<Text>& listings,
                                    const std::set<Text>& names) {
  // The names as the run's summary list holds them: slot 0 unused.
  std::vector<Text> summaries(1);
  summaries.insert(summaries.end(), names.begin(), names.end());
  ListedNames listed(summaries, static_cast<int>(names.size()));
  std::set<Text> keys;
  for (const Text& name : names) keys.insert(SummaryKey(name));
  std::map<Text, std::set<size_t>> holding;
  for (size_t at = 0; at < listings.size(); ++at) {
    state.channels.LookThrough(listings[at], [&](ByteSource& listing) {
      Text line;
      while (!listing.AtEnd()) {
        ReadLineFrom(listing, line);
        listed.Look(line);
        if (!IsEntryLine(line)) continue;
        Text key = MakeEntryKey(line);
        if (keys.count(key) != 0) holding[key].insert(at);
      }
    });
  }
  FilesFoundByKey found;
  for (size_t slot = 1; slot < summaries.size(); ++slot) {
    const Text key = SummaryKey(summaries[slot]);
    if (listed.listed()[slot] || key.empty()) continue;
    found.files[key].emplace_back(SummaryName(summaries[slot]));
  }
  for (const auto& [key, files] : found.files) {
    std::vector<Text>& named = found.listings[key];
    for (size_t at : holding[key]) named.push_back(listings[at]);
  }
  return found;
}

std::vector<ListingTrap> FindListingTraps(const ListingSurvey& survey, const Text& listing,
                                          const FilesFoundByKey& by_key) {
  std::vector<ListingTrap> traps;
  FilesFoundByKeyHere(survey, listing, by_key, traps);
  LinesNeverTaken(survey, traps);
  EntriesCutByPasses(survey, traps);
  std::stable_sort(traps.begin(), traps.end(),
                   [](const ListingTrap& a, const ListingTrap& b) { return a.line < b.line; });
  return traps;
}

}  // namespace vestra
