#include "host/board_paths.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/ascii.h"
#include "host/error_code.h"
#include "host/host_files.h"
#include "host/system.h"

namespace vestra {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsBadByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|';
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

/// The longest name a host folder takes, in bytes: a longer component is no file name,
/// whether a folder could be listed or not.
constexpr size_t kLongestName = 255;

/// A board path taken apart: its drive letter (upper case), whether it starts at a
/// root, and its components without trailing blanks, empty ones left out.
struct PathParts {
  char drive = 0;
  bool from_root = false;
  std::vector<std::string> components;
};

PathParts SplitBoardPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    parts.drive = UpperAscii(path[0]);
    path.remove_prefix(2);
  }
  parts.from_root = !path.empty() && IsSeparator(path[0]);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view component = path.substr(start, end - start);
    while (!component.empty() && component.back() == ' ') component.remove_suffix(1);
    if (!component.empty()) parts.components.emplace_back(component);
    start = end + 1;
  }
  return parts;
}

std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

/// A host error met on the way to the last component. A folder that vanished counts as
/// a missing directory, not as a missing file.
int WalkErrorCode(HostError err) {
  if (err == HostError::kMissing || err == HostError::kMissingFolder) return code::kPathNotFound;
  return ErrorCodeOf(err);
}

struct EntryLookup {
  HostError err = HostError::kNone;
  bool found = false;
  std::string name;
};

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

ResolvedPath Failed(int error_code) {
  ResolvedPath resolved;
  resolved.error = error_code;
  return resolved;
}

ResolvedPath Resolved(std::string host_path, bool exists, std::string parent) {
  ResolvedPath resolved;
  resolved.host_path = std::move(host_path);
  resolved.exists = exists;
  resolved.parent = std::move(parent);
  return resolved;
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

struct IdentityHash {
  size_t operator()(const FileIdentity& identity) const {
    return std::hash<uint64_t>()(identity.file * 31 + identity.volume);
  }
};

}  // namespace

/// Probing a folder for the spellings of a name: at most 2 to this many looks, and only
/// in a folder whose size (in the host's bytes of names) is this large and gives every
/// look this many bytes. Listing a folder costs about its size; one look costs about as
/// much as listing a few names.
constexpr size_t kMostProbedLetters = 12;
constexpr uint64_t kProbedFolderSize = 64 * 1024;
constexpr uint64_t kFolderBytesPerLook = 256;

/// What the run knows of the names in the host folders it has looked into. A folder is
/// known by its identity, so that two spellings of its path share what is known of it.
class BoardPaths::Folders {
 public:
  explicit Folders(HostFiles& files) : files_(files) {}

  EntryLookup Find(const std::string& folder, const std::string& wanted) {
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

  /// folder, as the caller's Stat found it.
  void Know(const std::string& folder, const HostStat& stat) {
    identities_.emplace(folder, FolderSeen{stat});
  }
  void Made(const std::string& folder, const std::string& name) {
    if (Known* known = KnownOf(folder)) known->Add(name);
  }
  void Removed(const std::string& folder, const std::string& name) {
    if (Known* known = KnownOf(folder)) known->Remove(name);
  }

 private:
  struct Known {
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
      for (char& c : name) c = UpperAscii(c);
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

  /// In a folder of many names, a name of few letters is looked for by a look at each
  /// of its spellings in case (2 to the number of its letters), which costs less than
  /// listing the folder; nullopt when listing costs less, or when a look failed other than
  /// by a missing name (the listing then decides, as it does everywhere else).
  std::optional<EntryLookup> Probe(const std::string& folder, Known& known,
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
  Known* KnownOf(const std::string& folder) {
    auto identity = identities_.find(folder);
    if (identity == identities_.end()) {
      HostStat stat;
      if (files_.Stat(folder, &stat) != HostError::kNone || !stat.is_directory) return nullptr;
      identity = identities_.emplace(folder, FolderSeen{stat}).first;
    }
    Known& known = known_[identity->second.identity];
    if (known.folder_size == 0) known.folder_size = identity->second.size;
    return &known;
  }

  HostFiles& files_;
  /// A folder as a look at it found it: which it is and the size the host gives it.
  struct FolderSeen {
    explicit FolderSeen(const HostStat& stat) : identity(stat.identity), size(stat.size) {}
    FileIdentity identity;
    uint64_t size;
  };
  std::unordered_map<std::string, FolderSeen> identities_;
  std::unordered_map<FileIdentity, Known, IdentityHash> known_;
};

DriveLookup EnvironmentDrives() {
  return [](char drive) -> std::optional<std::string> {
    std::string name = "VESTRA_DRIVE_";
    name += UpperAscii(drive);
    std::optional<std::string> value = EnvironmentSetting(name);
    // An empty setting names no folder; the drive then is the root, as when unset.
    if (value && value->empty()) return std::nullopt;
    return value;
  };
}

BoardPaths::BoardPaths(HostFiles& files, DriveLookup drives, std::vector<std::string> own_names)
    : files_(files),
      drives_(std::move(drives)),
      own_names_(std::move(own_names)),
      folders_(std::make_unique<Folders>(files)) {}

const std::string& BoardPaths::OwnSpelling(const std::string& name) const {
  for (const std::string& own : own_names_) {
    if (SameIgnoringCase(name, own)) return own;
  }
  return name;
}

BoardPaths::~BoardPaths() = default;

namespace {

/// The folder and the name of a resolved host path.
std::pair<std::string, std::string> FolderAndName(const ResolvedPath& resolved) {
  size_t cut = resolved.host_path.find_last_of('/');
  std::string name =
      cut == std::string::npos ? resolved.host_path : resolved.host_path.substr(cut + 1);
  return {resolved.parent, name};
}

}  // namespace

void BoardPaths::NoteMade(const ResolvedPath& resolved) {
  auto [folder, name] = FolderAndName(resolved);
  resolved_.clear();
  folders_->Made(folder, name);
}

void BoardPaths::NoteRemoved(const ResolvedPath& resolved) {
  auto [folder, name] = FolderAndName(resolved);
  resolved_.clear();
  folders_->Removed(folder, name);
}

ResolvedPath BoardPaths::Resolve(std::string_view board_path) {
  if (auto known = resolved_.find(board_path); known != resolved_.end()) return known->second;
  ResolvedPath resolved = Look(board_path);
  // A path that could not be resolved is looked up again: what failed may be passing.
  if (resolved.error == 0) resolved_.emplace(board_path, resolved);
  return resolved;
}

ResolvedPath BoardPaths::Look(std::string_view board_path) {
  if (board_path.empty()) return Failed(code::kBadFileNumber);
  for (char c : board_path) {
    if (IsBadByte(c)) return Failed(code::kBadFileName);
  }
  PathParts parts = SplitBoardPath(board_path);
  // Blanks alone name nothing, just as an empty path.
  if (parts.drive == 0 && !parts.from_root && parts.components.empty()) {
    return Failed(code::kBadFileNumber);
  }
  // A name longer than a folder takes is refused before any look, so that what a look
  // has learnt of a folder never answers for it.
  for (const std::string& component : parts.components) {
    if (component.size() > kLongestName) return Failed(code::kBadFileName);
  }

  std::string folder =
      parts.drive == 0 ? (parts.from_root ? "/" : ".") : files_.DriveRoot(parts.drive);
  if (auto known = drive_folders_.find(parts.drive); known != drive_folders_.end()) {
    folder = known->second;
  } else if (parts.drive != 0 && drives_) {
    if (std::optional<std::string> drive_folder = drives_(parts.drive)) {
      HostStat stat;
      HostError err = files_.Stat(*drive_folder, &stat);
      if (err != HostError::kNone) return Failed(WalkErrorCode(err));
      if (!stat.is_directory) return Failed(code::kPathNotFound);
      folder = std::move(*drive_folder);
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      drive_folders_.emplace(parts.drive, folder);
      folders_->Know(folder, stat);
    }
  }
  if (parts.components.empty()) return Resolved(folder, true, folder);

  for (size_t i = 0; i < parts.components.size(); ++i) {
    const std::string& component = parts.components[i];
    const bool last = i + 1 == parts.components.size();
    std::string next;
    if (IsDotName(component)) {
      // "." and ".." go where the host takes them; they only need a folder to stand in.
      next = JoinHostPath(folder, component);
      HostStat stat;
      if (HostError err = files_.Stat(next, &stat); err != HostError::kNone)
        return Failed(WalkErrorCode(err));
    } else {
      // An own file is looked for by its one spelling, whichever spelling names it here.
      const std::string& wanted = OwnSpelling(component);
      EntryLookup lookup = folders_->Find(folder, wanted);
      if (lookup.err != HostError::kNone) return Failed(WalkErrorCode(lookup.err));
      if (!lookup.found) {
        if (!last) return Failed(code::kPathNotFound);
        return Resolved(JoinHostPath(folder, wanted), false, folder);
      }
      next = JoinHostPath(folder, lookup.name);
    }
    if (last) return Resolved(next, true, folder);
    folder = std::move(next);
  }
  return Failed(code::kPathNotFound);  // not reached: the last component returns above
}

}  // namespace vestra
