// The preview: tonight's night run over copies in a scratch folder outside the board,
// and what it would change in each listing.

#include "nightly/backups/listing_diff.h"
#include "nightly/hosts/scratch_host_files.h"
#include "nightly/night/night_work.h"

namespace vestra::night_work {

namespace {

/// Removes the file or the folder at path with all it holds; what cannot be removed
/// stays, and the preview's report says where.
bool RemoveTree(HostFiles& host, const std::string& path) {
  HostStat stat;
  if (host.StatLink(path, &stat) != HostError::kNone) return true;
  if (!stat.is_directory || stat.is_link) return host.Remove(path) == HostError::kNone;
  std::vector<std::string> names;
  bool removed = host.ListDirectory(path, &names) == HostError::kNone;
  for (const std::string& name : names) removed = RemoveTree(host, JoinPath(path, name)) && removed;
  return host.RemoveFolder(path) == HostError::kNone && removed;
}

/// The scratch folder, gone when the preview ends, however it ends.
class Scratch {
 public:
  explicit Scratch(HostFiles& host) : host_(host) {}
  ~Scratch() {
    if (!path_.empty()) RemoveTree(host_, path_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  /// Makes a folder of a name no other preview has under root.
  HostError Make(const std::string& root, const std::string& stamp) {
    HostError error = HostError::kNone;
    for (int number = 1; number < 100; ++number) {
      const std::string path = JoinPath(root, "vestra-preview-" + stamp + "-" + Digits(number, 2));
      error = host_.MakeDirectory(path);
      if (error == HostError::kNone) {
        path_ = path;
        return error;
      }
      HostStat stat;
      if (host_.StatLink(path, &stat) != HostError::kNone) return error;
    }
    return error;
  }
  const std::string& path() const { return path_; }

 private:
  HostFiles& host_;
  std::string path_;
};

/// Lines of a listing, as the terminal shows them.
std::string Shown(const std::string& line) { return Cp437ToUtf8(line); }

/// A line under an entry without the blanks that lead it, which are the same before
/// and after.
std::string Note(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  return Shown(first == std::string::npos ? std::string() : line.substr(first));
}

/// A run writes every line of its copy with CR LF, the last one as well.
bool EndsLastLine(std::string_view before, std::string_view after) {
  return !before.empty() && before.back() != '\n' && before.back() != '\r' &&
         after.ends_with("\r\n");
}

constexpr std::string_view kLastLineEnded =
    "its last line has no line end: the night ends it with CR LF.";

std::string Entries(size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

}  // namespace

void Night::CopyIntoScratch(ScratchHostFiles& scratch, const std::string& path, bool name_only) {
  std::optional<HostStat> stat = files_.StatOf(path);
  if (!stat || stat->is_special) return;
  MakeFoldersInScratch(scratch, FolderOf(path));
  if (stat->is_directory) {
    MakeFoldersInScratch(scratch, path);
    return;
  }
  const std::string bytes = name_only ? std::string() : files_.Read(path);
  // The copies are the user's own to read, whatever the board's files allow others.
  const uint32_t permissions = (stat->read_only ? 0400u : 0600u);
  int handle = -1;
  HostError error =
      scratch.OpenWithPermissions(path, HostOpenMode::kWriteTruncate, permissions, &handle);
  if (error == HostError::kNone) error = scratch.Write(handle, bytes.data(), bytes.size());
  if (handle >= 0) scratch.Close(handle);
  if (error != HostError::kNone) NightFiles::Stop(error, "copy into the scratch folder", path);
}

void Night::MakeFoldersInScratch(ScratchHostFiles& scratch, const std::string& folder) {
  const std::string target = scratch.InScratch(folder);
  for (size_t at = scratch_.size() + 1; at <= target.size(); ++at) {
    if (at != target.size() && target[at] != '/' && target[at] != '\\') continue;
    const std::string part = target.substr(0, at);
    HostStat stat;
    if (platform_.files.Stat(part, &stat) == HostError::kNone) continue;
    if (HostError error = platform_.files.MakeDirectory(part); error != HostError::kNone) {
      NightFiles::Stop(error, "make the folder in the scratch folder", part);
    }
  }
}

/// Everything tonight's night reads or changes: the config, the log, each listing with
/// its folders and what an interrupted night staged beside it, the run's own files and
/// the night's own, but for its backups and the files it moved aside.
void Night::CopyBoard(ScratchHostFiles& scratch) {
  MakeFoldersInScratch(scratch, std::string(kWorkingFolder));
  for (const Text& word : {words_.config, words_.log}) {
    ResolvedPath path = Resolve(word);
    if (path.error == 0) {
      MakeFoldersInScratch(scratch, path.parent);
      if (path.exists) CopyIntoScratch(scratch, path.host_path);
    }
  }
  for (const Text& listing : ReadListings()) {
    ResolvedPath path = Resolve(listing);
    if (path.error != 0) continue;
    if (files_.Exists(path.parent)) MakeFoldersInScratch(scratch, path.parent);
    if (path.exists) CopyIntoScratch(scratch, path.host_path);
    CopyIntoScratch(scratch, path.host_path + kStagedSuffix);
    ResolvedPath copy = Resolve(OutputListingOf(listing).path);
    if (copy.error == 0) CopyIntoScratch(scratch, copy.parent);
  }
  for (std::string_view own : kOwnNames) {
    ResolvedPath path = Resolve(own);
    if (path.error == 0 && path.exists) CopyIntoScratch(scratch, path.host_path);
  }
  if (!files_.Exists(kFolder)) return;
  MakeFoldersInScratch(scratch, kFolder);
  for (const std::string& name : files_.List(kFolder)) {
    const std::string path = JoinPath(kFolder, name);
    std::optional<HostStat> stat = files_.StatOf(path);
    // The night log only grows; the night over the copies has no need of it.
    if (stat && !stat->is_directory && path != kNightLog) CopyIntoScratch(scratch, path);
  }
  // An archived log is read only when it may be the start of a log to post, which is no
  // shorter: a longer one keeps its name alone, which no queue name is given again.
  uint64_t longest = 0;
  ResolvedPath log = Resolve(words_.log);
  if (log.error == 0 && log.exists) {
    if (std::optional<HostStat> stat = files_.StatOf(log.host_path)) longest = stat->size;
  }
  for (const std::string& folder : {kQueue, kProgress, kArchive}) {
    if (!files_.Exists(folder)) continue;
    MakeFoldersInScratch(scratch, folder);
    for (const std::string& name : files_.List(folder)) {
      const std::string path = JoinPath(folder, name);
      std::optional<HostStat> stat = files_.StatOf(path);
      if (!stat || stat->is_directory) continue;
      if (folder == kQueue) longest = std::max(longest, stat->size);
      CopyIntoScratch(scratch, path, folder == kArchive && stat->size > longest);
    }
  }
}

int Night::Preview(bool full) {
  Say("vestra-nightly --preview: " + ShownTime(now_));
  // The plan first, as the night takes it: a night that would stop shows it as the check.
  std::string findings;
  if (std::optional<PlanProblem> problem = PlanTheNight(words_, platform_, stamp_, findings).stop) {
    NightCommand check;
    check.action = NightAction::kCheck;
    check.words = words_;
    RunCheck(check, platform_, {}, report_);
    Say("A night now would stop at the problem above and change nothing; no preview is "
        "made. Preview ended with status " +
        std::to_string(problem->status) + ".");
    return problem->status;
  }
  Scratch scratch(platform_.files);
  try {
    if (HostError error = scratch.Make(settings_.scratch_folder, stamp_);
        error != HostError::kNone) {
      NightFiles::Stop(error, "make a scratch folder in", settings_.scratch_folder);
    }
    scratch_ = scratch.path();
    ScratchHostFiles host(platform_.files, scratch_);
    {
      // The board is read while no night changes it; the rest is done on the copies.
      int lock = -1;
      if (std::optional<int> refused = LockWorkingFolder(lock, "preview")) {
        Say("Preview ended with status " + std::to_string(*refused) + ".");
        return *refused;
      }
      try {
        CopyBoard(host);
      } catch (...) {
        platform_.files.Close(lock);
        throw;
      }
      platform_.files.Close(lock);
    }
    return PreviewOn(host, full);
  } catch (const NightStopped& stopped) {
    Say("Stopped: " + stopped.message + "; nothing on the board was changed.");
    Say("Preview ended with status " + std::to_string(stopped.code) + ".");
    return stopped.code;
  }
}

int Night::PreviewOn(ScratchHostFiles& host, bool full) {
  FinalPicture screen;
  std::string night_report;
  NightSettings settings = settings_;
  settings.listing_wait = std::chrono::seconds(0);
  Night night(words_, Platform{host, platform_.clock, screen, platform_.drives}, settings,
              night_report);
  const int status = night.Run();
  if (status != night_status::kDone) {
    Say("Tonight's night, run over copies of the board, would end so:");
    size_t from = 0;
    while (from < night_report.size()) {
      const size_t end = night_report.find('\n', from);
      Say("  " + night_report.substr(from, end - from));
      from = end + 1;
    }
    Say("Nothing on the board was changed. Preview ended with status " + std::to_string(status) +
        ".");
    return status;
  }
  size_t changed_listings = 0;
  size_t changed_entries = 0;
  std::set<std::string> seen;
  std::vector<Text> listings = ReadListings();
  for (const Text& listing : listings) {
    ResolvedPath path = Resolve(listing);
    if (path.error != 0 || !path.exists || !seen.insert(path.host_path).second) continue;
    std::optional<HostStat> stat = files_.StatOf(path.host_path);
    if (!stat || stat->is_directory) continue;
    const std::string before = files_.Read(path.host_path);
    const std::string after = files_.Read(host.InScratch(path.host_path));
    std::vector<ChangedEntry> changes = ChangedEntries(before, after);
    const bool ended = EndsLastLine(before, after);
    if (changes.empty()) {
      Say("The listing " + listing +
          (ended ? ": no note changes, but " + std::string(kLastLineEnded) : ": no change."));
      continue;
    }
    ++changed_listings;
    changed_entries += changes.size();
    Say("The listing " + listing + ": " + Entries(changes.size()) + " whose notes change:");
    SayChanges(changes, full);
    if (ended) Say("  Besides, " + std::string(kLastLineEnded));
  }
  SayConflictsAdded(host, full);
  if (!night.not_found_files_.empty()) {
    Say("Files no listing holds, which VESTRA.ERR would name, with their downloads:");
    not_found_files_ = night.not_found_files_;
    SayNotFound();
  }
  Say("Tonight would post " + Counted(night.records_posted_, "record") + " in " +
      Counted(night.chunks_posted_, "chunk") + " and change " + Entries(changed_entries) + " in " +
      std::to_string(changed_listings) + " of " +
      Counted(static_cast<long>(seen.size()), "listing") + "; VESTRA.ERR would get " +
      Counted(night.conflicts_, "conflict") + " and " + night.FilesNotFound() + " not found.");
  Say("Nothing on the board was changed: the night ran over copies in the host's folder for "
      "temporary files, now removed. Preview ended with status 0.");
  return night_status::kDone;
}

void Night::SayChanges(const std::vector<ChangedEntry>& changes, bool full) {
  constexpr size_t kShown = 50;
  const size_t shown = full ? changes.size() : std::min(kShown, changes.size());
  for (size_t i = 0; i < shown; ++i) {
    Say("  " + Shown(changes[i].entry));
    for (const std::string& line : changes[i].before) Say("    - " + Note(line));
    for (const std::string& line : changes[i].after) Say("    + " + Note(line));
  }
  if (shown < changes.size()) {
    Say("  and " + std::to_string(changes.size() - shown) + " more (--full shows all)");
  }
}

/// The conflicts the night would add to VESTRA.ERR, one line each: the listing, and the
/// record whose upload another uploader's note stood in the way of.
void Night::SayConflictsAdded(ScratchHostFiles& host, bool full) {
  const std::string path = OwnFilePath(kErrorFileName);
  const std::string before = files_.Exists(path) ? files_.Read(path) : std::string();
  const std::string scratch_path = host.InScratch(path);
  const std::string after = files_.Exists(scratch_path) ? files_.Read(scratch_path) : std::string();
  size_t same = 0;
  while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
  constexpr std::string_view kListing = "Dupe or U/D-D/L in directory - ";
  constexpr std::string_view kRecord = "Transaction = ";
  std::vector<std::pair<std::string, int>> conflicts;
  std::string listing;
  for (std::string_view line : LinesOf(std::string_view(after).substr(same))) {
    if (size_t at = line.find(kListing); at != std::string_view::npos) {
      listing = std::string(line.substr(at + kListing.size()));
    } else if (size_t record = line.find(kRecord); record != std::string_view::npos) {
      const std::string conflict =
          listing + ": " + std::string(line.substr(record + kRecord.size()));
      auto found = std::find_if(conflicts.begin(), conflicts.end(),
                                [&](const auto& one) { return one.first == conflict; });
      if (found == conflicts.end()) {
        conflicts.emplace_back(conflict, 1);
      } else {
        ++found->second;
      }
    }
  }
  if (conflicts.empty()) return;
  Say("Conflicts (an upload whose entry names another uploader) VESTRA.ERR would get:");
  constexpr size_t kShown = 50;
  const size_t shown = full ? conflicts.size() : std::min(kShown, conflicts.size());
  for (size_t i = 0; i < shown; ++i) {
    Say("  " + Shown(conflicts[i].first) +
        (conflicts[i].second > 1 ? " (" + std::to_string(conflicts[i].second) + " times)" : ""));
  }
  if (shown < conflicts.size()) {
    Say("  and " + std::to_string(conflicts.size() - shown) + " more (--full shows all)");
  }
}

}  // namespace vestra::night_work
