#include "posting/listed_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "posting/entry_key.h"
#include "posting/listing_lines.h"
#include "posting/posting_driver.h"
#include "textio/byte_scan.h"

namespace vestra {

namespace {

// The bytes that end a line's name where they stand among its first four: a blank, a tab,
// and the line's end (a CR, an LF, a NUL), which no name holds.
constexpr std::array<bool, 256> kEndsName = [] {
  std::array<bool, 256> bytes{};
  bytes[' '] = bytes['\t'] = bytes['\r'] = bytes['\n'] = bytes['\0'] = true;
  return bytes;
}();

[[gnu::always_inline]] inline uint32_t HashOfQuad(uint32_t quad) {
  return (quad * 0x9E3779B1U) >> 16;
}

// ListedNames::QuadHashOf of the line that begins at at, four bytes of which may be read, with no
// branch on where its name ends.
size_t QuadHashAt(const char* at) {
  uint32_t quad = 0;
  unsigned ends = 1U << 4;
  for (unsigned i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(at[i]);
    quad |= uint32_t{byte} << (8 * i);
    ends |= static_cast<unsigned>(kEndsName[byte]) << i;
  }
  const auto kept = static_cast<uint32_t>((uint64_t{1} << (8 * std::countr_zero(ends))) - 1);
  return HashOfQuad(quad & kept);
}

}  // namespace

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
      first_quads_.set(QuadHashOf(name));
      short_names_ |= name.size() < 4;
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

// The first four bytes of a name, or all of a shorter one, hashed: a line's name is
// taken up to the first byte that ends it.
size_t ListedNames::QuadHashOf(std::string_view text) {
  uint32_t quad = 0;
  for (size_t at = 0; at < 4 && at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (kEndsName[byte]) break;
    quad |= uint32_t{byte} << (8 * at);
  }
  return HashOfQuad(quad);
}

// MayName of the line that begins at at, four bytes of which may be read. Where every
// name sought has four bytes or more, those of the line are hashed as they stand.
[[gnu::always_inline]] inline bool ListedNames::MayNameAt(const char* at) const {
  if (short_names_) return first_quads_[QuadHashAt(at)];
  uint32_t quad;
  std::memcpy(&quad, at, sizeof quad);
  return first_quads_[HashOfQuad(quad)];
}

// Most lines are of files no summary names, or lines under an entry: the hash of their
// first four bytes tells so.
bool ListedNames::MayName(std::string_view line) const {
  return first_quads_.test(QuadHashOf(line));
}

void ListedNames::Look(std::string_view line) {
  if (MayName(line)) LookClosely(line);
}

void ListedNames::LookClosely(std::string_view line) {
  if (!IsEntryLine(line)) return;
  const std::string_view name = EntryName(line.substr(0, longest_ + 1));
  if (name.size() > longest_) return;
  const size_t mask = names_.size() - 1;
  for (size_t at = HashOf(name) & mask; !names_[at].name.empty(); at = (at + 1) & mask) {
    if (names_[at].name == name) return Mark(names_[at]);
  }
}

// Looks at the lines that begin in bytes, 64 bytes at a time, while every block holds
// no NUL and no LF but right after a CR: there every CR ends a line, and the next begins
// after it and its LF. Most lines only have their first four bytes looked at. Gives where
// the first line not looked at begins; a block of other bytes is left to the full rules.
template <typename Form>
[[gnu::always_inline]] inline size_t ListedNames::LookAtPlainLines(std::string_view bytes) {
  constexpr size_t kBlock = 64;
  // The bytes after a block's last CR are looked at: the LF, and the first four of the
  // line after.
  constexpr size_t kPast = 6;
  const char* const data = bytes.data();
  size_t start = 0;  // where the line being read begins
  uint64_t carry = 0;
  for (size_t base = 0; base + kBlock + kPast <= bytes.size(); base += kBlock) {
    uint64_t crs = 0;
    uint64_t low = 0;
    Form::MarkBlock(data + base, &crs, &low);
    const uint64_t after_cr = crs << 1 | carry;
    carry = crs >> 63;
    // Bytes up to CR other than CRs and the bytes after them: a tab is plain, an LF or
    // a NUL there is not.
    const uint64_t others = low & ~(crs | after_cr);
    if (others != 0 && !OnlyTabsAndTheLike(data + base, others)) return start;
    for (; crs != 0; crs &= crs - 1) {
      const size_t cr = base + static_cast<size_t>(std::countr_zero(crs));
      const char next = data[cr + 1];
      if (next == '\0') return start;
      if (MayNameAt(data + start)) LookClosely(std::string_view(data + start, cr - start));
      start = cr + 1 + (next == '\n');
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

size_t ListedNames::LookAtPlainLinesNative(std::string_view bytes) {
  return LookAtPlainLines<scan::Native>(bytes);
}

#if defined(VESTRA_SCAN_AVX2)
[[gnu::target("avx2")]] size_t ListedNames::LookAtPlainLinesAvx2(std::string_view bytes) {
  return LookAtPlainLines<scan::Avx2>(bytes);
}
#endif

void ListedNames::Survey(ByteSource& listing) {
#if defined(VESTRA_SCAN_AVX2)
  // Every byte of every listing goes through here: where the processor can, 32 at a step.
  const auto look = scan::Avx2::Available() ? &ListedNames::LookAtPlainLinesAvx2
                                            : &ListedNames::LookAtPlainLinesNative;
#else
  const auto look = &ListedNames::LookAtPlainLinesNative;
#endif
  std::string odd;
  while (!AllListed() && !listing.AtEnd()) {
    const size_t used = (this->*look)(listing.Ahead());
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
  int last = 1;
  while (NamesListing(state, last + 1)) ++last;
  // The first listing last: the posting mostly asks while it reads that one, and goes
  // on with bytes the look has just read.
  for (int slot = last; slot >= 1 && !names.AllListed(); --slot) {
    const Text path = state.dir_list[static_cast<size_t>(slot)];
    state.channels.LookThrough(path, [&](ByteSource& listing) { names.Survey(listing); });
  }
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
