#include "posting/summary_index.h"

#include <algorithm>
#include <cstring>

namespace vestra {

namespace {

constexpr size_t kHashBits = 1 << 16;

size_t PairOf(unsigned char first, unsigned char second) { return size_t{first} << 8 | second; }

// Whether all the bytes are kept bytes, by one test.
bool AllKeptBytes(std::string_view bytes) {
  static_assert(static_cast<int>(KeyByte::kKept) == 0);
  int classes = 0;
  for (char byte : bytes) classes |= static_cast<int>(ClassOfKeyByte(byte));
  return classes == 0;
}

size_t HashOf(const PackedKey& key) {
  uint64_t hash = key.words[0] * 0x9E3779B97F4A7C15ULL ^ key.words[1] * 0xC2B2AE3D27D4EB4FULL;
  return static_cast<size_t>(hash ^ (hash >> 29));
}

}  // namespace

Text SummaryKey(std::string_view summary) {
  size_t name_at = summary.find_first_not_of('*');
  return MakeEntryKey(name_at == std::string_view::npos ? std::string_view()
                                                        : summary.substr(name_at));
}

// At most half the buckets in use, so that a search meets a free one soon.
SummaryIndex::SummaryIndex(std::span<const Text> summaries, int summary_total) {
  int last = std::clamp(summary_total, 0, static_cast<int>(summaries.size()) - 1);
  size_t size = 16;
  while (size < 2 * (static_cast<size_t>(last) + 1)) size *= 2;
  buckets_.assign(size, Bucket{});
  hashes_seen_.assign(kHashBits / 64, 0);
  for (int slot = 1; slot <= last; ++slot) {
    Add(PackKey(SummaryKey(summaries[static_cast<size_t>(slot)])), slot);
  }
}

SummaryIndex::Bucket& SummaryIndex::BucketOf(const PackedKey& key) {
  const size_t mask = buckets_.size() - 1;
  size_t at = HashOf(key) & mask;
  while (!buckets_[at].key.empty() && !(buckets_[at].key == key)) at = (at + 1) & mask;
  return buckets_[at];
}

// Slots come in rising order, so each bucket's slots stay in slot order.
void SummaryIndex::Add(const PackedKey& key, int slot) {
  if (key.empty()) return;
  Bucket& bucket = BucketOf(key);
  if (bucket.key.empty()) {
    bucket.key = key;
    size_t bit = HashOf(key) >> 3 & (kHashBits - 1);
    hashes_seen_[bit / 64] |= uint64_t{1} << (bit % 64);
    if (key.length() >= 2) first_pairs_.set(PairOf(key.at(0), key.at(1)));
    if (key.length() >= kQuadBytes) {
      const unsigned char first[kQuadBytes] = {key.at(0), key.at(1), key.at(2), key.at(3)};
      uint32_t quad;
      std::memcpy(&quad, first, sizeof quad);
      const size_t quad_bit = QuadHash(quad);
      first_quads_[quad_bit / 64] |= uint64_t{1} << (quad_bit % 64);
    }
  }
  bucket.slots.push_back(slot);
}

std::span<const int> SummaryIndex::SlotsOf(const PackedKey& key) const {
  if (key.empty()) return {};
  const size_t hash = HashOf(key);
  size_t bit = hash >> 3 & (kHashBits - 1);
  if ((hashes_seen_[bit / 64] >> (bit % 64) & 1) == 0) return {};
  const size_t mask = buckets_.size() - 1;
  for (size_t at = hash & mask; !buckets_[at].key.empty(); at = (at + 1) & mask) {
    if (buckets_[at].key == key) return buckets_[at].slots;
  }
  return {};
}

// When the line's first bytes are kept bytes, they are the first bytes of its key, and
// its key has at least as many: four of them are looked up among the keys' first four
// (MayHoldKeyOf, which leaves the other lines here, as it tells the lines blank over the
// key's positions), two among their first two.
bool SummaryIndex::MayHoldKeyOfOther(std::string_view line) const {
  if (line.size() < 2 || !AllKeptBytes(line.substr(0, 2))) return true;
  return first_pairs_.test(
      PairOf(static_cast<unsigned char>(line[0]), static_cast<unsigned char>(line[1])));
}

PassCandidates::PassCandidates(const SummaryIndex& index, std::span<const Text> lines,
                               int line_count) {
  int last = std::clamp(line_count, 0, static_cast<int>(lines.size()) - 1);
  for (int slot = 1; slot <= last; ++slot) AddLine(index, lines[static_cast<size_t>(slot)]);
}

// A pass finds few keys: each slot goes into its place at once.
void PassCandidates::AddSlots(std::span<const int> found) {
  for (int slot : found) {
    auto at = std::lower_bound(slots_.begin(), slots_.end(), slot);
    if (at == slots_.end() || *at != slot) slots_.insert(at, slot);
  }
}

bool PassCandidates::MayFind(int summary_slot) const {
  return std::binary_search(slots_.begin(), slots_.end(), summary_slot);
}

}  // namespace vestra
