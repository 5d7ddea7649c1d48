#include "nightly/backups/backups.h"

#include <algorithm>
#include <vector>

#include "nightly/commit/commit_files.h"
#include "nightly/store/fields.h"
#include "nightly/store/night_names.h"

namespace vestra {

namespace {

constexpr std::string_view kIndexMark = "vestra-nightly backup 1\n";

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// 20261223-043000-01: a name the night gives a backup folder.
bool IsBackupName(std::string_view name) {
  return name.size() > 16 && AllDigits(name.substr(0, 8)) && name[8] == '-' &&
         AllDigits(name.substr(9, 6)) && name[15] == '-' && AllDigits(name.substr(16));
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void PutListings(std::string& out, const std::vector<BackedUp>& listings) {
  for (const BackedUp& listing : listings) {
    PutText(out, "listing", listing.file);
    PutText(out, "board", listing.board_path);
  }
  out += "end\n";
}

std::vector<BackedUp> ReadListings(FieldReader& reader) {
  std::vector<BackedUp> listings;
  while (reader.AtLabel("listing")) {
    BackedUp listing;
    listing.file = reader.Text("listing");
    listing.board_path = reader.Text("board");
    listings.push_back(std::move(listing));
  }
  return listings;
}

}  // namespace

namespace {
constexpr std::string_view kKeptMark = "vestra-nightly kept aside 1\n";

}  // namespace

std::string EncodeKeptAside(const KeptAside& kept) {
  std::string out(kKeptMark);
  PutText(out, "backup", kept.backup);
  PutListings(out, kept.listings);
  return out;
}

std::optional<KeptAside> DecodeKeptAside(std::string_view text) {
  FieldReader reader(text);
  reader.Mark(kKeptMark);
  KeptAside kept;
  kept.backup = reader.Text("backup");
  kept.listings = ReadListings(reader);
  if (!reader.End()) return std::nullopt;
  return kept;
}

std::string EncodeBackupIndex(const BackupIndex& index) {
  std::string out(kIndexMark);
  PutText(out, "log", index.start.log);
  PutProgress(out, index.start.progress);
  if (index.start.run_log) {
    PutNumber(out, "run-log", static_cast<long long>(*index.start.run_log));
    PutText(out, "run-log-tail", index.start.run_log_tail);
  }
  if (index.start.error_file) {
    PutNumber(out, "error-file", static_cast<long long>(*index.start.error_file));
    PutText(out, "error-file-tail", index.start.error_file_tail);
  }
  if (index.start.rotated_last) PutText(out, "rotated-last", *index.start.rotated_last);
  PutListings(out, index.listings);
  return out;
}

std::optional<BackupIndex> DecodeBackupIndex(std::string_view text) {
  FieldReader reader(text);
  reader.Mark(kIndexMark);
  BackupIndex index;
  index.start.log = reader.Text("log");
  index.start.progress = ReadProgress(reader);
  if (reader.AtLabel("run-log")) {
    index.start.run_log = reader.Number("run-log");
    index.start.run_log_tail = reader.Text("run-log-tail");
  }
  if (reader.AtLabel("error-file")) {
    index.start.error_file = reader.Number("error-file");
    index.start.error_file_tail = reader.Text("error-file-tail");
  }
  if (reader.AtLabel("rotated-last")) index.start.rotated_last = reader.Text("rotated-last");
  index.listings = ReadListings(reader);
  if (!reader.End()) return std::nullopt;
  return index;
}

void NightBackups::BackUp(const std::string& listing, const std::string& board_path) {
  if (kept_.count(listing) != 0) return;
  std::string name = Digits(static_cast<int>(kept_.size() + 1), 2) + "-" + NameOf(listing);
  kept_[listing] = name;
  pending_.emplace_back(listing, name);
  index_.listings.push_back(BackedUp{name, board_path});
}

// Each install notes what it put in place, and what stood there before it, so that a
// stop between any two steps leaves the listing one of the two.
void NightBackups::Installing(const std::string& listing, std::string_view bytes, bool last) {
  auto kept = kept_.find(listing);
  if (kept == kept_.end()) return;
  const std::string& file = kept->second;
  auto record = RecordOf(file);
  // Read once, for the first install's record and the last one's lines alike.
  std::optional<std::string> before;
  if (record == installed_.end()) {
    before = BeforeTheNight(listing, file);
    installed_.push_back(Installed{file, before->size(), ListingSum(*before), 0, 0, {}});
    record = installed_.end() - 1;
  }
  if (record->sums == InstalledSums::kBytes) {
    // Noted by an earlier version: what stands there now is what stood before this
    // install, summed as every sum of this version is.
    const std::string now = files_.Read(listing);
    record->size = now.size();
    record->sum = ListingSum(now);
    record->sums = InstalledSums::kWords;
  }
  record->was_size = record->size;
  record->was_sum = record->sum;
  record->size = bytes.size();
  record->sum = ListingSum(bytes);
  unwritten_.insert(file);
  if (!last) {
    lines_untold_.insert(file);
    return;
  }
  if (!before) before = BeforeTheNight(listing, file);
  record->added = LinesNotIn(bytes, *before);
  lines_untold_.erase(file);
  lines_told_.insert(file);
}

// An install in the middle of a night changes a few numbers: they are appended, which
// makes no new file and renames nothing, and INSTALLED is written whole only now and then.
void NightBackups::WriteInstalls() {
  // A little beside the listings themselves, which the night writes at every chunk.
  constexpr uint64_t kMostAppended = 256 * 1024;
  if (whole_due_ || appended_ > kMostAppended) return WriteInstalledWhole();
  std::vector<InstallChange> changed;
  for (const Installed& record : installed_) {
    if (unwritten_.count(record.file) != 0) {
      changed.push_back(InstallChange{record, lines_told_.count(record.file) != 0});
    }
  }
  const std::string record = EncodeInstallRecord(++installs_, changed);
  files_.AppendDurable(JoinPath(folder_, kInstalls), record);
  appended_ += record.size();
  unwritten_.clear();
  lines_told_.clear();
}

// What INSTALLS held is then in INSTALLED, which says so by the number of the last
// install: a file of installs left behind adds nothing.
void NightBackups::WriteInstalledWhole() {
  files_.ReplaceDurable(JoinPath(folder_, kInstalled), EncodeInstalled(installed_, installs_));
  const std::string installs = JoinPath(folder_, kInstalls);
  if (files_.Exists(installs)) files_.Remove(installs);
  unwritten_.clear();
  lines_told_.clear();
  whole_due_ = false;
  appended_ = 0;
}

std::optional<std::vector<Installed>> NightBackups::ReadInstalled(NightFiles& files,
                                                                  const std::string& folder,
                                                                  uint64_t* last) {
  uint64_t installs = 0;
  std::optional<std::vector<Installed>> installed =
      DecodeInstalled(files.Read(JoinPath(folder, kInstalled)), &installs);
  if (!installed) return std::nullopt;
  const std::string appended = JoinPath(folder, kInstalls);
  if (files.Exists(appended))
    installs = ApplyInstallRecords(files.Read(appended), installs, *installed);
  if (last != nullptr) *last = installs;
  return installed;
}

std::vector<Installed>::iterator NightBackups::RecordOf(const std::string& file) {
  return std::find_if(installed_.begin(), installed_.end(),
                      [&](const Installed& installed) { return installed.file == file; });
}

// Until its backup is written, the listing itself still holds it.
std::string NightBackups::BeforeTheNight(const std::string& listing, const std::string& file) {
  auto pending = std::find_if(pending_.begin(), pending_.end(),
                              [&](const auto& noted) { return noted.first == listing; });
  return files_.Read(pending != pending_.end() ? listing : JoinPath(folder_, file));
}

// The lines a night adds are its notes, few beside the listing: they are told from the
// backup, which holds the listing as it was before the night, at the night's last chunk
// rather than at every install, or else at its end. They only tell a sysop's lines from
// the night's in a listing changed since; a night stopped before its end leaves those of
// an earlier install, and the night that goes on with its backup tells them anew.
void NightBackups::NoteAddedLines() {
  for (const auto& kept : kept_) {
    const std::string& listing = kept.first;
    const std::string& file = kept.second;
    auto record = RecordOf(file);
    // A listing an adopted backup names but the night no longer finds has no host path.
    if (record == installed_.end() || listing.starts_with('\n') || !files_.Exists(listing)) {
      continue;
    }
    const std::string now = files_.Read(listing);
    if (now.size() != record->size || record->SumOf(now) != record->sum) continue;
    record->added = LinesNotIn(now, files_.Read(JoinPath(folder_, file)));
  }
  WriteInstalledWhole();
}

void NightBackups::WriteFiles(const std::string& folder) {
  for (const auto& [listing, name] : pending_) {
    WriteDurableLike(files_, JoinPath(folder, name), files_.Read(listing), listing, false);
  }
  pending_.clear();
}

// LISTINGS names only files on the disk: a backup that grows later in the night gets
// its new files first, then a new LISTINGS in one rename.
void NightBackups::Complete(const NightStart& start) {
  if (!folder_.empty()) {
    if (!pending_.empty()) {
      WriteFiles(folder_);
      files_.SyncFolder(folder_);
      files_.ReplaceDurable(JoinPath(folder_, kIndex), EncodeBackupIndex(index_));
    }
    if (!unwritten_.empty()) WriteInstalls();
    return;
  }
  if (pending_.empty()) return;
  index_.start = start;
  std::string folder = JoinPath(backups_, NextNumbered(files_.List(backups_), stamp_));
  std::string unfinished = folder + kUnfinishedSuffix;
  files_.MakeFolder(unfinished);
  WriteFiles(unfinished);
  files_.WriteDurable(JoinPath(unfinished, kIndex), EncodeBackupIndex(index_));
  files_.WriteDurable(JoinPath(unfinished, kInstalled), EncodeInstalled(installed_, installs_));
  // A night with chunks to come appends to INSTALLS, made here so that its name is put
  // on the disk with the backup's.
  if (!lines_untold_.empty()) files_.Append(JoinPath(unfinished, kInstalls), "");
  unwritten_.clear();
  lines_told_.clear();
  whole_due_ = false;
  // In place with the backup, in one rename: a night stopped from here on leaves a
  // backup the next night goes on with.
  // Only its name tells, which the folder's sync below puts on the disk.
  files_.Append(JoinPath(unfinished, kOpen), "a night under way or stopped\n");
  files_.SyncFolder(unfinished);
  files_.Rename(unfinished, folder);
  files_.SyncFolder(backups_);
  folder_ = folder;
}

std::optional<NightStart> NightBackups::Adopt(
    const std::function<std::optional<std::string>(const std::string&)>& host_path_of) {
  std::vector<std::string> whole = Whole();
  if (whole.empty()) return std::nullopt;
  const std::string folder = JoinPath(backups_, whole.back());
  if (!files_.Exists(JoinPath(folder, kOpen))) return std::nullopt;
  std::optional<BackupIndex> index = DecodeBackupIndex(files_.Read(JoinPath(folder, kIndex)));
  if (!index) return std::nullopt;
  folder_ = folder;
  index_ = *index;
  for (const BackedUp& listing : index_.listings) {
    // A listing no longer found keeps its place in the backup and its number.
    std::optional<std::string> host_path = host_path_of(listing.board_path);
    kept_[host_path ? *host_path : "\n" + listing.file] = listing.file;
  }
  // A stopped night of an earlier version noted nothing it installed.
  if (files_.Exists(JoinPath(folder, kInstalled))) {
    if (std::optional<std::vector<Installed>> read = ReadInstalled(files_, folder, &installs_)) {
      installed_ = std::move(*read);
      // Its night stopped before its end, which may have left them untold.
      for (const Installed& listing : installed_) lines_untold_.insert(listing.file);
      // Its last install may have been cut short: this night's go on from a whole file.
      whole_due_ = true;
    }
  }
  return index_.start;
}

void NightBackups::Close() {
  if (folder_.empty()) return;
  const std::string open = JoinPath(folder_, kOpen);
  if (!files_.Exists(open)) return;
  if (!lines_untold_.empty()) NoteAddedLines();
  files_.Remove(open);
  files_.SyncFolder(folder_);
}

std::vector<std::string> NightBackups::OpenMarks() {
  std::vector<std::string> marks;
  for (const std::string& name : Whole()) {
    const std::string open = JoinPath(JoinPath(backups_, name), kOpen);
    if (files_.Exists(open)) marks.push_back(open);
  }
  return marks;
}

void NightBackups::RemoveBackup(const std::string& folder) {
  for (const std::string& name : files_.List(folder)) files_.Remove(JoinPath(folder, name));
  files_.RemoveFolder(folder);
}

// A folder of a backup's name without its LISTINGS was left by an earlier version's
// night that did not finish it.
Pruned NightBackups::Prune(int keep) {
  Pruned pruned;
  for (const std::string& name : files_.List(backups_)) {
    if ((IsBackupName(name) && !IsWhole(name)) ||
        (EndsWith(name, kUnfinishedSuffix) && IsFolder(name))) {
      RemoveBackup(JoinPath(backups_, name));
      ++pruned.unfinished;
    }
  }
  std::vector<std::string> whole = Whole();
  for (size_t i = 0; i + static_cast<size_t>(keep) < whole.size(); ++i) {
    RemoveBackup(JoinPath(backups_, whole[i]));
    ++pruned.backups;
  }
  pruned.edited = PruneEdited();
  return pruned;
}

// A folder of kept listings names the backup the restore put back; it goes with it. One
// whose list cannot be read was left by a restore stopped before it was whole.
int NightBackups::PruneEdited() {
  if (edited_.empty() || !files_.Exists(edited_)) return 0;
  int pruned = 0;
  for (const std::string& name : files_.List(edited_)) {
    const std::string folder = JoinPath(edited_, name);
    std::optional<HostStat> stat = files_.StatOf(folder);
    if (!stat || !stat->is_directory) continue;
    const std::string list = JoinPath(folder, kIndex);
    std::optional<KeptAside> kept;
    if (files_.Exists(list)) kept = DecodeKeptAside(files_.Read(list));
    if (kept && IsName(kept->backup) && IsWhole(kept->backup)) continue;
    RemoveBackup(folder);
    ++pruned;
  }
  return pruned;
}

std::vector<std::string> NightBackups::Whole() {
  std::vector<std::string> whole;
  for (const std::string& name : files_.List(backups_)) {
    if (IsBackupName(name) && IsWhole(name)) whole.push_back(name);
  }
  return whole;
}

bool NightBackups::IsFolder(const std::string& name) {
  std::optional<HostStat> stat = files_.StatOf(JoinPath(backups_, name));
  return stat && stat->is_directory;
}

bool NightBackups::IsWhole(const std::string& name) {
  return IsFolder(name) && files_.Exists(JoinPath(JoinPath(backups_, name), kIndex));
}

bool NightBackups::IsName(const std::string& name) { return IsBackupName(name); }

}  // namespace vestra
