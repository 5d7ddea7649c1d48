#include "host/folder_cache.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "host/ascii.h"

namespace vestra {

namespace {

/// The exact name when the folder holds it, otherwise the first name in byte order
/// that differs from it only in ASCII case.
EntryLookup BestMatch(const std::vector<std::string>& names, const std::string& wanted) {
  EntryLookup lookup;
  for (const std::string& name : names) {
    if (name == wanted) return EntryLookup{HostError::kNone, true, name};
    // std::string orders its bytes as unsigned char, which is byte order.
    if (SameIgnoringCase(name, wanted) && (!lookup.found || name < lookup.name)) {
      lookup.found = true;
      lookup.name = name;
    }
  }
  return lookup;
}

/// For a folder that may be passed through but not listed: only the spelling looked for
/// can be found.
EntryLookup StatLookup(HostFiles& files, const std::string& folder, const std::string& wanted) {
  HostStat stat;
  HostError err = files.Stat(JoinHostPath(folder, wanted), &stat);
  if (err == HostError::kNone) return EntryLookup{HostError::kNone, true, wanted};
  if (err != HostError::kMissing) return EntryLookup{err, false, {}};
  return EntryLookup{};
}

/// A hash of a name that two names differing only in ASCII case share.
uint64_t FoldedHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (char c : name) {
    hash ^= static_cast<unsigned char>(UpperAscii(c));
    hash *= 1099511628211ULL;
  }
  return hash;
}

/// Probing a folder for the spellings of a name: at most 2 to this many looks, and only
/// in a folder whose size (in the host's bytes of names) is this large and gives every
/// look this many bytes. Listing a folder costs about its size; one look costs about as
/// much as listing a few names.
constexpr size_t kMostProbedLetters = 12;
constexpr uint64_t kProbedFolderSize = 64 * 1024;
constexpr uint64_t kFolderBytesPerLook = 256;

}  // namespace

struct FolderCache::Known {
  /// The answers given so far, by the spelling looked for.
  std::unordered_map<std::string, EntryLookup> answers;
  /// Once listed: every name of the folder (removed ones left empty) with the hash of
  /// its folded spelling, and a table of open addressing over them: each place holds
  /// the number of a name plus one, or 0.
  bool listed = false;
  /// The size the host gives the folder itself, once looked at; 0 before.
  uint64_t folder_size = 0;
  std::vector<std::string> names;
  std::vector<uint64_t> hashes;
  std::vector<uint32_t> places;
  /// In a folder not listed: every spelling in case of a name that a probe looked for,
  /// by the name upper-cased; kept true by the run's own names made and removed.
  std::unordered_map<std::string, std::vector<std::string>> probed;

  static std::string Folded(std::string name) {
    std::ranges::transform(name, name.begin(), UpperAscii);
    return name;
  }
  const std::vector<std::string>* ProbedSpellingsOf(const std::string& name) const {
    auto known = probed.find(Folded(name));
    return known == probed.end() ? nullptr : &known->second;
  }

  const EntryLookup& Remember(const std::string& wanted, EntryLookup lookup) {
    return answers.insert_or_assign(wanted, std::move(lookup)).first->second;
  }
  void Fill(std::vector<std::string> listing) {
    listed = true;
    names = std::move(listing);
    hashes.resize(names.size());
    for (size_t at = 0; at < names.size(); ++at) hashes[at] = FoldedHash(names[at]);
    Place();
  }
  /// Makes the table anew, at most half full.
  void Place() {
    size_t size = 16;
    while (size < 2 * names.size() + 2) size *= 2;
    places.assign(size, 0);
    for (size_t at = 0; at < names.size(); ++at) PlaceName(at);
  }
  void PlaceName(size_t at) {
    size_t mask = places.size() - 1;
    size_t place = static_cast<size_t>(hashes[at]) & mask;
    while (places[place] != 0) place = (place + 1) & mask;
    places[place] = static_cast<uint32_t>(at + 1);
  }
  /// The names that differ from name only in ASCII case, name itself among them.
  std::vector<std::string> SpellingsOf(const std::string& name) const {
    std::vector<std::string> spellings;
    const uint64_t hash = FoldedHash(name);
    size_t mask = places.size() - 1;
    for (size_t place = static_cast<size_t>(hash) & mask; places[place] != 0;
         place = (place + 1) & mask) {
      size_t at = places[place] - 1;
      if (hashes[at] == hash && SameIgnoringCase(names[at], name)) spellings.push_back(names[at]);
    }
    return spellings;
  }
  EntryLookup Match(const std::string& wanted) const {
    return BestMatch(SpellingsOf(wanted), wanted);
  }
  /// Answers about any spelling of name may change.
  void Forget(const std::string& name) {
    std::erase_if(answers,
                  [&](const auto& answer) { return SameIgnoringCase(answer.first, name); });
  }
  void Add(const std::string& name) {
    Forget(name);
    if (auto spellings = probed.find(Folded(name)); spellings != probed.end()) {
      if (std::find(spellings->second.begin(), spellings->second.end(), name) ==
          spellings->second.end()) {
        spellings->second.push_back(name);
      }
    }
    if (!listed) return;
    names.push_back(name);
    hashes.push_back(FoldedHash(name));
    if (2 * names.size() + 2 > places.size()) {
      Place();
    } else {
      PlaceName(names.size() - 1);
    }
  }
  void Remove(const std::string& name) {
    Forget(name);
    if (auto spellings = probed.find(Folded(name)); spellings != probed.end()) {
      std::erase(spellings->second, name);
    }
    if (!listed) return;
    // The name's place stays taken: an empty name matches nothing.
    auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end()) it->clear();
  }
};

FolderCache::FolderCache(HostFiles& files) : files_(files) {}

FolderCache::~FolderCache() = default;

EntryLookup FolderCache::Find(const std::string& folder, const std::string& wanted) {
  Known* known = KnownOf(folder);
  if (known != nullptr) {
    if (auto answer = known->answers.find(wanted); answer != known->answers.end()) {
      return answer->second;
    }
    if (known->listed) return known->Remember(wanted, known->Match(wanted));
  }
  // The spelling as given, by one look; the folder is listed only when it is missing.
  HostStat stat;
  std::string path = JoinHostPath(folder, wanted);
  HostError looked = files_.Stat(path, &stat);
  if (looked == HostError::kNone) {
    EntryLookup exact{HostError::kNone, true, wanted};
    // A host that ignores case says how the folder spells the name, as a listing would.
    if (files_.NamesIgnoreCase()) {
      if (HostError err = files_.StoredName(path, wanted, &exact.name); err != HostError::kNone)
        return EntryLookup{err, false, {}};
      path = JoinHostPath(folder, exact.name);
    }
    // A folder found so is known by the look that found it.
    if (stat.is_directory) identities_.emplace(std::move(path), FolderSeen{stat});
    return known != nullptr ? known->Remember(wanted, exact) : exact;
  }
  // A name the host refuses is no name in any spelling: the host's answer stands, as it
  // does for every look that follows.
  if (looked == HostError::kBadName) {
    EntryLookup refused{looked, false, {}};
    return known != nullptr ? known->Remember(wanted, refused) : refused;
  }
  // A host that finds a name in any case by itself has answered: no folder is listed.
  if (files_.NamesIgnoreCase()) {
    if (looked != HostError::kMissing) return EntryLookup{looked, false, {}};
    return known != nullptr ? known->Remember(wanted, EntryLookup{}) : EntryLookup{};
  }
  if (known != nullptr) {
    if (const auto* spellings = known->ProbedSpellingsOf(wanted)) {
      return known->Remember(wanted, BestMatch(*spellings, wanted));
    }
    if (auto probed = Probe(folder, *known, wanted)) return known->Remember(wanted, *probed);
  }
  std::vector<std::string> names;
  HostError err = files_.ListDirectory(folder, &names);
  if (err == HostError::kDenied) return StatLookup(files_, folder, wanted);
  if (err != HostError::kNone) return EntryLookup{err, false, {}};
  if (known == nullptr) return BestMatch(names, wanted);
  known->Fill(std::move(names));
  return known->Remember(wanted, known->Match(wanted));
}

void FolderCache::Know(const std::string& folder, const HostStat& stat) {
  identities_.emplace(folder, FolderSeen{stat});
}
void FolderCache::Made(const std::string& folder, const std::string& name) {
  if (Known* known = KnownOf(folder)) known->Add(name);
}
void FolderCache::Removed(const std::string& folder, const std::string& name) {
  if (Known* known = KnownOf(folder)) known->Remove(name);
}

/// In a folder of many names, a name of few letters is looked for by a look at each
/// of its spellings in case (2 to the number of its letters), which costs less than
/// listing the folder; nullopt when listing costs less, or when a look failed other than
/// by a missing name (the listing then decides, as it does everywhere else).
std::optional<EntryLookup> FolderCache::Probe(const std::string& folder, Known& known,
                                              const std::string& wanted) {
  std::vector<size_t> letters;
  for (size_t at = 0; at < wanted.size(); ++at) {
    if (IsAsciiLetter(wanted[at])) letters.push_back(at);
  }
  if (letters.size() > kMostProbedLetters) return std::nullopt;
  const uint64_t spellings = uint64_t{1} << letters.size();
  if (known.folder_size < kProbedFolderSize ||
      spellings * kFolderBytesPerLook > known.folder_size) {
    return std::nullopt;
  }
  std::vector<std::string> found;
  std::string spelling = wanted;
  for (uint64_t cases = 0; cases < spellings; ++cases) {
    for (size_t bit = 0; bit < letters.size(); ++bit) {
      char letter = wanted[letters[bit]];
      spelling[letters[bit]] = (cases >> bit & 1) != 0 ? LowerAscii(letter) : UpperAscii(letter);
    }
    HostStat stat;
    HostError err = files_.StatLink(JoinHostPath(folder, spelling), &stat);
    if (err == HostError::kNone) {
      found.push_back(spelling);
    } else if (err != HostError::kMissing) {
      return std::nullopt;
    }
  }
  EntryLookup match = BestMatch(found, wanted);
  known.probed.insert_or_assign(Known::Folded(wanted), std::move(found));
  return match;
}

/// What is known of folder, or nullptr when the folder cannot be told apart.
FolderCache::Known* FolderCache::KnownOf(const std::string& folder) {
  auto identity = identities_.find(folder);
  if (identity == identities_.end()) {
    HostStat stat;
    if (files_.Stat(folder, &stat) != HostError::kNone || !stat.is_directory) return nullptr;
    identity = identities_.emplace(folder, FolderSeen{stat}).first;
  }
  std::unique_ptr<Known>& known = known_[identity->second.identity];
  if (!known) known = std::make_unique<Known>();
  if (known->folder_size == 0) known->folder_size = identity->second.size;
  return known.get();
}

}  // namespace vestra
