#include "posting/listed_names.h"

#include <algorithm>

#include "posting/entry_key.h"
#include "posting/listing_lines.h"
#include "posting/posting_driver.h"
#include "textio/plain_span.h"

namespace vestra {

namespace {

bool EndsName(char byte) { return byte == ' ' || byte == '\t'; }

}  // namespace

// A name of one byte pairs with 0, as a line whose second byte ends its name does.
size_t ListedNames::PairOf(std::string_view name) {
  const auto first = static_cast<unsigned char>(name[0]);
  const auto second = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0;
  return size_t{first} << 8 | second;
}

size_t ListedNames::HashOf(std::string_view name) {
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (char byte : name) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3ULL;
  return static_cast<size_t>(hash ^ (hash >> 31));
}

// At most half the places in use, so that a look meets a free one soon.
ListedNames::ListedNames(std::span<const Text> summaries, int summary_total) {
  const int last = std::clamp(summary_total, 0, static_cast<int>(summaries.size()) - 1);
  size_t size = 16;
  while (size < 2 * (static_cast<size_t>(last) + 1)) size *= 2;
  names_.resize(size);
  listed_.assign(static_cast<size_t>(last) + 1, false);
  for (int slot = 1; slot <= last; ++slot) {
    const std::string_view name = SummaryName(summaries[static_cast<size_t>(slot)]);
    if (name.empty()) continue;
    size_t at = HashOf(name) & (size - 1);
    while (!names_[at].name.empty() && names_[at].name != name) at = (at + 1) & (size - 1);
    if (names_[at].name.empty()) {
      names_[at].name = name;
      first_pairs_.set(PairOf(name));
      longest_ = std::max(longest_, name.size());
      ++unlisted_;
    }
    names_[at].slots.push_back(slot);
  }
}

void ListedNames::Mark(Name& name) {
  if (name.listed) return;
  name.listed = true;
  --unlisted_;
  for (int slot : name.slots) listed_[static_cast<size_t>(slot)] = true;
}

void ListedNames::Look(std::string_view line) {
  if (!IsEntryLine(line)) return;
  // Most entry lines are of files no summary names: their first two bytes tell so.
  const size_t second = line.size() > 1 && !EndsName(line[1]) ? 1 : 0;
  if (!first_pairs_.test(PairOf(line.substr(0, second + 1)))) return;
  const std::string_view name = EntryName(line.substr(0, longest_ + 1));
  if (name.size() > longest_) return;
  const size_t mask = names_.size() - 1;
  for (size_t at = HashOf(name) & mask; !names_[at].name.empty(); at = (at + 1) & mask) {
    if (names_[at].name == name) return Mark(names_[at]);
  }
}

// Lines of plain bytes ended by CR LF are looked at where they lie, found many at a
// time; any other line is read by the full rules.
void ListedNames::Survey(ByteSource& listing) {
  std::string odd;
  while (!AllListed() && !listing.AtEnd()) {
    const std::string_view ahead = listing.Ahead();
    PlainLineEnds ends(ahead, ahead.size());
    size_t used = 0;
    for (size_t end = ends.Next(); end != std::string_view::npos; end = ends.Next()) {
      if (end + 1 >= ahead.size() || ahead[end + 1] != '\n') break;
      Look(ahead.substr(used, end - used));
      used = end + 2;
    }
    listing.Take(used);
    if (used == 0) {
      ReadLineFrom(listing, odd);
      Look(odd);
    }
  }
}

void NoteListedNames(RunState& state) {
  state.listed_by_name.reset();
  ListedNames names(state.summary_list, state.summary_total);
  int slot = 1;
  do {
    const Text path = state.dir_list[static_cast<size_t>(slot)];
    state.channels.LookThrough(path, [&](ByteSource& listing) { names.Survey(listing); });
    ++slot;
  } while (!names.AllListed() && NamesListing(state, slot));
  for (size_t at = 0; at < names.listed().size(); ++at) {
    if (names.listed()[at]) state.listed_by_name.set(at);
  }
}

}  // namespace vestra
