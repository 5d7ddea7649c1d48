#include "nightly/backups/installed.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "nightly/store/byte_sum.h"
#include "nightly/store/fields.h"

namespace vestra {

namespace {

// Version 1 took every sum byte by byte; version 2 says how each record's were taken.
constexpr std::string_view kInstalledMark1 = "vestra-nightly installed 1\n";
constexpr std::string_view kInstalledMark = "vestra-nightly installed 2\n";

void PutSum(std::string& out, std::string_view label, uint64_t sum) {
  PutText(out, label, std::to_string(sum));
}

uint64_t ReadSum(FieldReader& reader, std::string_view label, bool& ok) {
  const std::string text = reader.Text(label);
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) ok = false;
  return value;
}

InstalledSums ReadSums(FieldReader& reader, bool& ok) {
  const std::string sums = reader.Text("sums");
  if (sums == "bytes") return InstalledSums::kBytes;
  if (sums != "words") ok = false;
  return InstalledSums::kWords;
}

uint64_t LittleEndianWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xff);
    word = swapped;
  }
  return word;
}

/// A bijection of 64 bits that spreads every bit over all of them.
uint64_t Spread(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

/// How many times each line stands in bytes.
std::map<std::string_view, long> CountedLines(std::string_view bytes) {
  std::map<std::string_view, long> counted;
  for (std::string_view line : LinesOf(bytes)) ++counted[line];
  return counted;
}

void PutSums(std::string& out, const Installed& listing) {
  PutText(out, "listing", listing.file);
  PutText(out, "sums", listing.sums == InstalledSums::kBytes ? "bytes" : "words");
  PutSum(out, "size", listing.size);
  PutSum(out, "sum", listing.sum);
  PutSum(out, "was-size", listing.was_size);
  PutSum(out, "was-sum", listing.was_sum);
}

void PutAddedLines(std::string& out, const std::vector<std::string>& added) {
  PutNumber(out, "added", static_cast<long long>(added.size()));
  for (const std::string& line : added) PutText(out, "line", line);
}

std::vector<std::string> ReadAddedLines(FieldReader& reader) {
  std::vector<std::string> added;
  const long long count = reader.Number("added");
  for (long long i = 0; i < count && reader.ok(); ++i) added.push_back(reader.Text("line"));
  return added;
}

void ReadSumsInto(FieldReader& reader, Installed& listing, bool& ok) {
  listing.size = ReadSum(reader, "size", ok);
  listing.sum = ReadSum(reader, "sum", ok);
  listing.was_size = ReadSum(reader, "was-size", ok);
  listing.was_sum = ReadSum(reader, "was-sum", ok);
}

}  // namespace

std::string EncodeInstalled(const std::vector<Installed>& installed, uint64_t installs) {
  std::string out(kInstalledMark);
  PutSum(out, "installs", installs);
  for (const Installed& listing : installed) {
    PutSums(out, listing);
    PutAddedLines(out, listing.added);
  }
  out += "end\n";
  return out;
}

std::optional<std::vector<Installed>> DecodeInstalled(std::string_view text, uint64_t* installs) {
  const bool version1 = text.starts_with(kInstalledMark1);
  FieldReader reader(text);
  reader.Mark(version1 ? kInstalledMark1 : kInstalledMark);
  bool ok = true;
  const uint64_t last = version1 ? 0 : ReadSum(reader, "installs", ok);
  std::vector<Installed> installed;
  while (reader.ok() && ok && reader.AtLabel("listing")) {
    Installed listing;
    listing.file = reader.Text("listing");
    listing.sums = version1 ? InstalledSums::kBytes : ReadSums(reader, ok);
    ReadSumsInto(reader, listing, ok);
    listing.added = ReadAddedLines(reader);
    installed.push_back(std::move(listing));
  }
  if (!ok || !reader.End()) return std::nullopt;
  if (installs != nullptr) *installs = last;
  return installed;
}

namespace {
constexpr std::string_view kRecordMark = "vestra-nightly install 1\n";

/// The listings of one record's body, or nullopt.
std::optional<std::vector<InstallChange>> DecodeRecordBody(std::string_view body) {
  FieldReader reader(body);
  bool ok = true;
  std::vector<InstallChange> changed;
  while (reader.ok() && ok && reader.AtLabel("listing")) {
    InstallChange change;
    Installed& listing = change.listing;
    listing.file = reader.Text("listing");
    listing.sums = ReadSums(reader, ok);
    ReadSumsInto(reader, listing, ok);
    if (reader.AtLabel("added")) {
      change.lines_told = true;
      listing.added = ReadAddedLines(reader);
    }
    changed.push_back(std::move(change));
  }
  if (!ok || !reader.End()) return std::nullopt;
  return changed;
}

void PutOver(std::vector<Installed>& installed, const InstallChange& change) {
  const Installed& changed = change.listing;
  auto record = std::find_if(installed.begin(), installed.end(), [&](const Installed& listing) {
    return listing.file == changed.file;
  });
  if (record == installed.end()) {
    installed.push_back(changed);
    return;
  }
  if (change.lines_told) record->added = changed.added;
  record->sums = changed.sums;
  record->size = changed.size;
  record->sum = changed.sum;
  record->was_size = changed.was_size;
  record->was_sum = changed.was_sum;
}
}  // namespace

// Each record says its length and the CRC-32 of its body, so that one cut short by a stop
// is told from a whole one.
std::string EncodeInstallRecord(uint64_t number, const std::vector<InstallChange>& changed) {
  std::string body;
  for (const InstallChange& change : changed) {
    PutSums(body, change.listing);
    if (change.lines_told) PutAddedLines(body, change.listing.added);
  }
  body += "end\n";
  std::string out(kRecordMark);
  PutSum(out, "number", number);
  PutNumber(out, "size", static_cast<long long>(body.size()));
  PutNumber(out, "crc32", Crc32(body));
  return out + body;
}

uint64_t ApplyInstallRecords(std::string_view text, uint64_t after,
                             std::vector<Installed>& installed) {
  uint64_t last = after;
  while (!text.empty()) {
    // The head: the mark and three lines.
    size_t head_end = 0;
    for (int line = 0; line < 4 && head_end != std::string_view::npos; ++line) {
      head_end = text.find('\n', head_end);
      if (head_end != std::string_view::npos) ++head_end;
    }
    if (head_end == std::string_view::npos) break;
    FieldReader head(text.substr(0, head_end));
    bool ok = head.Mark(kRecordMark);
    const uint64_t number = ReadSum(head, "number", ok);
    const long long size = head.Number("size");
    const auto crc = static_cast<uint32_t>(head.Number("crc32"));
    if (!ok || !head.ok() || size < 0 || text.size() - head_end < static_cast<size_t>(size)) break;
    const std::string_view body = text.substr(head_end, static_cast<size_t>(size));
    if (Crc32(body) != crc) break;
    std::optional<std::vector<InstallChange>> changed = DecodeRecordBody(body);
    if (!changed) break;
    if (number > last) {
      for (const InstallChange& change : *changed) PutOver(installed, change);
      last = number;
    }
    text.remove_prefix(head_end + static_cast<size_t>(size));
  }
  return last;
}

uint64_t SumOfBytes(std::string_view bytes) { return SumOf(kSumOfNothing, bytes); }

// Four lanes of words, each step a bijection of its lane (an odd multiple, a rotation), so
// that one changed word always changes its lane, and the lanes and the length folded by
// bijections too; independent lanes let the processor take several words at once.
uint64_t ListingSum(std::string_view bytes) {
  constexpr uint64_t kOdd = 0x9e3779b97f4a7c15ull;
  uint64_t lanes[4] = {kSumOfNothing, kSumOfNothing + 1, kSumOfNothing + 2, kSumOfNothing + 3};
  const auto step = [&](int lane, uint64_t word) {
    lanes[lane] = std::rotl((lanes[lane] ^ word) * kOdd, 29);
  };
  const char* at = bytes.data();
  size_t left = bytes.size();
  for (; left >= 32; at += 32, left -= 32) {
    for (int lane = 0; lane < 4; ++lane) step(lane, LittleEndianWord(at + 8 * lane));
  }
  int lane = 0;
  for (; left >= 8; at += 8, left -= 8) step(lane++, LittleEndianWord(at));
  if (left > 0) {
    char last[8] = {};
    std::memcpy(last, at, left);
    step(lane, LittleEndianWord(last));
  }
  uint64_t sum = Spread(bytes.size());
  for (uint64_t folded : lanes) sum = Spread(sum ^ Spread(folded));
  return sum;
}

uint64_t Installed::SumOf(std::string_view bytes) const {
  return sums == InstalledSums::kBytes ? SumOfBytes(bytes) : ListingSum(bytes);
}

std::vector<std::string_view> LinesOf(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t from = 0; from < bytes.size();) {
    size_t end = bytes.find("\r\n", from);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(from));
      break;
    }
    lines.push_back(bytes.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

namespace {

/// How far a walk over two listings looks ahead for their next equal lines.
constexpr size_t kLookAhead = 16;

/// Where the walk over before and after at (at_before, at_after) finds equal lines again:
/// the nearest pair, by the lines passed over on both sides; nullopt when none is near.
std::optional<std::pair<size_t, size_t>> NextEqual(const std::vector<std::string_view>& before,
                                                   size_t at_before,
                                                   const std::vector<std::string_view>& after,
                                                   size_t at_after) {
  for (size_t passed = 1; passed <= kLookAhead; ++passed) {
    for (size_t in_after = 0; in_after <= passed; ++in_after) {
      const size_t b = at_before + passed - in_after;
      const size_t a = at_after + in_after;
      if (b < before.size() && a < after.size() && before[b] == after[a]) return std::pair{b, a};
    }
  }
  return std::nullopt;
}

}  // namespace

// An install adds a few notes to a listing and changes a few: a walk over both in step
// passes over the equal lines and keeps the others of each side. Any pairing of equal
// lines leaves the same count of each line over; a line kept on both sides is then no
// addition (its earlier ones in after are taken as the ones before holds).
std::vector<std::string> LinesNotIn(std::string_view after, std::string_view before) {
  const std::vector<std::string_view> lines_before = LinesOf(before);
  const std::vector<std::string_view> lines_after = LinesOf(after);
  std::vector<std::string_view> kept_after;
  std::unordered_map<std::string_view, long> kept_before;
  size_t b = 0;
  size_t a = 0;
  while (b < lines_before.size() && a < lines_after.size()) {
    if (lines_before[b] == lines_after[a]) {
      ++b;
      ++a;
      continue;
    }
    std::optional<std::pair<size_t, size_t>> next = NextEqual(lines_before, b, lines_after, a);
    // None near: the two lines stand for each other.
    const size_t to_b = next ? next->first : b + 1;
    const size_t to_a = next ? next->second : a + 1;
    for (; b < to_b; ++b) ++kept_before[lines_before[b]];
    for (; a < to_a; ++a) kept_after.push_back(lines_after[a]);
  }
  for (; b < lines_before.size(); ++b) ++kept_before[lines_before[b]];
  for (; a < lines_after.size(); ++a) kept_after.push_back(lines_after[a]);
  std::vector<std::string> found;
  for (std::string_view line : kept_after) {
    auto held = kept_before.find(line);
    if (held != kept_before.end() && held->second > 0) {
      --held->second;
    } else {
      found.emplace_back(line);
    }
  }
  return found;
}

std::vector<std::string> LinesAddedSince(std::string_view now, std::string_view backup,
                                         const std::vector<std::string>& night_added) {
  std::map<std::string_view, long> held = CountedLines(backup);
  for (const std::string& line : night_added) ++held[line];
  std::vector<std::string> lines;
  for (std::string_view line : LinesOf(now)) {
    auto found = held.find(line);
    if (found != held.end() && found->second > 0) {
      --found->second;
    } else {
      lines.emplace_back(line);
    }
  }
  return lines;
}

}  // namespace vestra
