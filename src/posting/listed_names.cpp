#include "posting/listed_names.h"

#include <algorithm>
#include <array>
#include <bit>

#include "posting/entry_key.h"
#include "posting/listing_lines.h"
#include "posting/posting_driver.h"
#include "textio/byte_scan.h"

namespace vestra {

namespace {

// The second byte of a name's pair: a blank or a tab after the first ends the name.
constexpr std::array<unsigned char, 256> kSecondOfPair = [] {
  std::array<unsigned char, 256> bytes{};
  for (size_t byte = 0; byte < bytes.size(); ++byte) bytes[byte] = static_cast<unsigned char>(byte);
  // A line of one byte ends right after it.
  bytes[' '] = bytes['\t'] = bytes['\r'] = bytes['\n'] = bytes['\0'] = 0;
  return bytes;
}();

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
      first_quads_.set(QuadHashOf(name));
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

// Most lines are of files no summary names, or lines under an entry: their first two
// bytes tell so, by one look into a table, which lines in no foreseen order pass without
// a branch the processor guesses wrong.
bool ListedNames::MayName(std::string_view line) const {
  if (line.size() < 2) return true;
  const auto first = static_cast<unsigned char>(line[0]);
  const unsigned char second = kSecondOfPair[static_cast<unsigned char>(line[1])];
  return first_pairs_[size_t{first} << 8 | second];
}

// The first four bytes of a name, or all of a shorter one, hashed: a line's name is
// taken up to its first blank or tab.
size_t ListedNames::QuadHashOf(std::string_view text) {
  uint32_t quad = 0;
  for (size_t at = 0; at < 4 && at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == ' ' || byte == '\t') break;
    quad |= uint32_t{byte} << (8 * at);
  }
  return (quad * 0x9E3779B1U) >> 16;
}

void ListedNames::Look(std::string_view line) {
  if (MayName(line)) LookClosely(line);
}

void ListedNames::LookClosely(std::string_view line) {
  if (!first_quads_.test(QuadHashOf(line)) || !IsEntryLine(line)) return;
  const std::string_view name = EntryName(line.substr(0, longest_ + 1));
  if (name.size() > longest_) return;
  const size_t mask = names_.size() - 1;
  for (size_t at = HashOf(name) & mask; !names_[at].name.empty(); at = (at + 1) & mask) {
    if (names_[at].name == name) return Mark(names_[at]);
  }
}

// Looks at the lines that begin in bytes, 64 bytes at a time, while every block holds
// no NUL and no LF but right after a CR: there every CR ends a line, and the next begins
// after it and its LF. Most lines only have their first two bytes looked at. Gives where
// the first line not looked at begins; a block of other bytes is left to the full rules.
template <typename Form>
size_t ListedNames::LookAtPlainLines(std::string_view bytes) {
  constexpr size_t kBlock = 64;
  const char* const data = bytes.data();
  size_t start = 0;  // where the line being read begins
  for (size_t base = 0; base + kBlock <= bytes.size(); base += kBlock) {
    uint64_t crs = 0;
    uint64_t low = 0;
    Form::MarkBlock(data + base, &crs, &low);
    const uint64_t after_cr = crs << 1 | (base > 0 && data[base - 1] == '\r');
    // Bytes up to CR other than CRs and the bytes after them: a tab is plain, an LF or
    // a NUL there is not.
    if ((low & ~(crs | after_cr)) != 0 &&
        !OnlyTabsAndTheLike(data + base, low & ~(crs | after_cr))) {
      return start;
    }
    for (uint64_t ends = crs; ends != 0; ends &= ends - 1) {
      const size_t cr = base + static_cast<size_t>(std::countr_zero(ends));
      if (cr + 1 == bytes.size() || data[cr + 1] == '\0') return start;
      const std::string_view line(data + start, cr - start);
      if (MayName(line)) LookClosely(line);
      start = cr + 1 + (data[cr + 1] == '\n');
    }
  }
  return start;
}

// The bytes of the block at the given places are neither LF nor NUL.
bool ListedNames::OnlyTabsAndTheLike(const char* block, uint64_t places) {
  for (; places != 0; places &= places - 1) {
    const char byte = block[std::countr_zero(places)];
    if (byte == '\n' || byte == '\0') return false;
  }
  return true;
}

void ListedNames::Survey(ByteSource& listing) {
  std::string odd;
  while (!AllListed() && !listing.AtEnd()) {
    const size_t used = LookAtPlainLines<scan::Native>(listing.Ahead());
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
  state.names_surveyed = true;
}

bool ListedByName(RunState& state, int summary_slot) {
  if (!state.names_surveyed) NoteListedNames(state);
  return state.listed_by_name.test(static_cast<size_t>(summary_slot));
}

}  // namespace vestra
