#include "posting/summary_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vestra {

namespace {

constexpr size_t kLengthByte = 15;
constexpr size_t kHashBits = 1 << 16;

PackedKey Pack(const char* key, size_t length) {
  char bytes[sizeof(PackedKey::words)] = {};
  std::memcpy(bytes, key, length);
  bytes[kLengthByte] = static_cast<char>(length);
  PackedKey packed;
  std::memcpy(packed.words, bytes, sizeof bytes);
  return packed;
}

// The bytes that end a key or are left out of it.
bool ShapesKey(unsigned char byte) {
  return byte == ' ' || byte == '*' || byte == '.' || byte == ',';
}

size_t PairOf(unsigned char first, unsigned char second) { return size_t{first} << 8 | second; }

size_t HashOf(const PackedKey& key) {
  uint64_t hash = key.words[0] * 0x9E3779B97F4A7C15ULL ^ key.words[1] * 0xC2B2AE3D27D4EB4FULL;
  return static_cast<size_t>(hash ^ (hash >> 29));
}

#if defined(__SSE2__)
// The key of a line of at least 16 bytes in its two common shapes, looked at in one
// step: a name ended by "." or "," (or filling all 13 positions) with no blank or "*"
// before it, and a line blank over all 13 positions. Anything else is left to the byte
// rules (false).
bool QuickEntryKey(std::string_view line, PackedKey& packed) {
  if (line.size() < 16) return false;
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
  __m128i blanks = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  constexpr int kPositions = (1 << kEntryKeyPositions) - 1;
  if ((_mm_movemask_epi8(blanks) & kPositions) == kPositions) {
    packed = PackedKey{};
    return true;
  }
  __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')),
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
  __m128i skipped = _mm_or_si128(blanks, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')));
  int end_mask = _mm_movemask_epi8(ends) | (1 << kEntryKeyPositions);
  int length = std::countr_zero(static_cast<unsigned>(end_mask));
  if ((_mm_movemask_epi8(skipped) & ((1 << length) - 1)) != 0) return false;
  if (length == 0) {
    packed = PackedKey{};
    return true;
  }
  packed = Pack(line.data(), static_cast<size_t>(length));
  return true;
}
#else
bool QuickEntryKey(std::string_view, PackedKey&) { return false; }
#endif

}  // namespace

PackedKey PackedEntryKey(std::string_view line) {
  PackedKey packed;
  if (QuickEntryKey(line, packed)) return packed;
  char key[kEntryKeyPositions];
  size_t length = EntryKeyInto(line, key);
  return length == 0 ? PackedKey{} : Pack(key, length);
}

Text SummaryKey(std::string_view summary) {
  size_t name_at = summary.find_first_not_of('*');
  return MakeEntryKey(name_at == std::string_view::npos ? std::string_view()
                                                        : summary.substr(name_at));
}

SummaryIndex::SummaryIndex(std::span<const Text> summaries, int summary_total) {
  int last = std::clamp(summary_total, 0, static_cast<int>(summaries.size()) - 1);
  keys_.resize(static_cast<size_t>(last) + 1);
  for (int slot = 1; slot <= last; ++slot) {
    Text key = SummaryKey(summaries[static_cast<size_t>(slot)]);
    keys_[static_cast<size_t>(slot)] = key.empty() ? PackedKey{} : Pack(key.data(), key.size());
  }
  Rebuild();
}

// At most half the buckets in use, so that a search meets a free one soon.
void SummaryIndex::Rebuild() {
  size_t size = 16;
  while (size < 2 * keys_.size()) size *= 2;
  buckets_.assign(size, Bucket{});
  hashes_seen_.assign(kHashBits / 64, 0);
  first_pairs_.reset();
  used_ = 0;
  for (size_t slot = 1; slot < keys_.size(); ++slot) Add(static_cast<int>(slot));
}

SummaryIndex::Bucket& SummaryIndex::BucketOf(const PackedKey& key) {
  const size_t mask = buckets_.size() - 1;
  size_t at = HashOf(key) & mask;
  while (!buckets_[at].key.empty() && !(buckets_[at].key == key)) at = (at + 1) & mask;
  return buckets_[at];
}

void SummaryIndex::Add(int slot) {
  const PackedKey& key = keys_[static_cast<size_t>(slot)];
  if (key.empty()) return;
  Bucket& bucket = BucketOf(key);
  if (bucket.key.empty()) {
    bucket.key = key;
    ++used_;
    size_t bit = HashOf(key) >> 3 & (kHashBits - 1);
    hashes_seen_[bit / 64] |= uint64_t{1} << (bit % 64);
    auto bytes = reinterpret_cast<const unsigned char*>(key.words);
    if (bytes[kLengthByte] >= 2) first_pairs_.set(PairOf(bytes[0], bytes[1]));
  }
  bucket.slots.insert(std::upper_bound(bucket.slots.begin(), bucket.slots.end(), slot), slot);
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

// When the line's first two bytes are neither blank, "*", "." nor ",", they are the
// first two of its key, and its key has at least two bytes.
bool SummaryIndex::MayHoldKeyOf(std::string_view line) const {
  if (line.size() < 2) return true;
  auto first = static_cast<unsigned char>(line[0]);
  auto second = static_cast<unsigned char>(line[1]);
  if (ShapesKey(first) || ShapesKey(second)) return true;
  return first_pairs_.test(PairOf(first, second));
}

void SummaryIndex::Rekey(int slot, std::string_view summary) {
  if (slot < 1 || static_cast<size_t>(slot) >= keys_.size()) return;
  Text text = SummaryKey(summary);
  PackedKey key = text.empty() ? PackedKey{} : Pack(text.data(), text.size());
  PackedKey& old = keys_[static_cast<size_t>(slot)];
  if (key == old) return;
  if (!old.empty()) {
    std::vector<int>& slots = BucketOf(old).slots;
    slots.erase(std::find(slots.begin(), slots.end(), slot));
  }
  old = key;
  // A bucket whose slots have all gone stays taken, so the table is made afresh
  // before it fills.
  if (2 * (used_ + 1) > buckets_.size()) return Rebuild();
  Add(slot);
}

PassCandidates::PassCandidates(const SummaryIndex& index, std::span<const Text> lines,
                               int line_count) {
  int last = std::clamp(line_count, 0, static_cast<int>(lines.size()) - 1);
  for (int slot = 1; slot <= last; ++slot) {
    const Text& line = lines[static_cast<size_t>(slot)];
    if (!index.MayHoldKeyOf(line)) continue;
    std::span<const int> found = index.SlotsOf(PackedEntryKey(line));
    slots_.insert(slots_.end(), found.begin(), found.end());
  }
  std::sort(slots_.begin(), slots_.end());
  slots_.erase(std::unique(slots_.begin(), slots_.end()), slots_.end());
}

bool PassCandidates::MayFind(int summary_slot) const {
  return std::binary_search(slots_.begin(), slots_.end(), summary_slot);
}

}  // namespace vestra
