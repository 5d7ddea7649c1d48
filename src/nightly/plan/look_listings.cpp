// The look at each listing, its folder, its copies' folder, and its passes.

#include "nightly/plan/look_work.h"

namespace vestra::look_work {

void Check::LookAtFolderRights(const std::string& folder, const std::string& what) {
  // One finding a folder, however many listings stand in it.
  if (!folders_looked_at_.insert(folder).second) return;
  HostRights rights = rights_.of(folder);
  if (const int status = NewNameCode(folder, rights); status != 0) {
    Problem(status, what + " " + folder +
                        " refuses new files for the user running: a night ends with " +
                        std::to_string(status) + "; let that user write it");
  }
}

void Check::LookAtListings(const std::vector<Text>& listings) {
  if (!for_night_) LookForFilesFoundByKey(listings);
  std::set<std::pair<uint64_t, uint64_t>> seen;
  int slot = 0;
  for (const Text& listing : listings) {
    ++slot;
    Say("Listing " + std::to_string(slot) + ": " + listing + ".");
    if (LookAtListing(listing, seen)) plan_.replaced.push_back(listing);
  }
}

/// True when a night would replace the listing.
bool Check::LookAtListing(const Text& listing, std::set<std::pair<uint64_t, uint64_t>>& seen) {
  about_ = listing;
  ResolvedPath target = Resolve(listing);
  // What the run's open of the listing raises is where a night ends.
  const int opens = RunOpenCode(listing, FileMode::kReading);
  if (target.error != 0 || !target.exists) {
    NotFound("the listing " + listing, target, opens);
    return false;
  }
  std::optional<HostStat> stat = files_.StatOf(target.host_path);
  HostRights rights = rights_.of(target.host_path);
  if (opens != 0 || (rights.known && !rights.plain_file)) {
    // Neither a file nor a folder, a pipe say, is refused as a folder is.
    const int status = opens != 0 ? opens : code::kAccessDenied;
    Problem(status, "the listing " + listing + " (" + target.host_path + ") is " +
                        (stat && stat->is_directory ? "a folder" : "not a file") +
                        ": a night ends with " + std::to_string(status) +
                        "; name the listing's file in the config file");
    return false;
  }
  if (stat && !seen.insert({stat->identity.volume, stat->identity.file}).second) {
    Say("  " + listing + " is a listing named before.");
    return false;
  }
  LookAtFolderRights(target.parent, "the listing's folder");
  if (rights.known && !rights.may_give_owner) {
    Problem(code::kAccessDenied, "the listing " + listing +
                                     " belongs to a user or group the night cannot give its "
                                     "replacement: a night ends with " +
                                     std::to_string(code::kAccessDenied) +
                                     "; run the night as the listings' owner");
  }
  LookAtCopy(listing);
  LookAtFolderLock(target.parent, listing);
  if (for_night_) {
    std::optional<bool> lf_alone = LfAloneOrSay(target.host_path, "the listing " + listing);
    if (lf_alone && *lf_alone) LfListing(listing, target.host_path);
    return lf_alone && !*lf_alone;
  }
  std::optional<std::string> bytes = ReadOrSay(target.host_path, "the listing " + listing);
  if (!bytes) return false;
  LfAloneWatch watch;
  watch.See(*bytes);
  if (watch.LfAlone()) {
    LfListing(listing, target.host_path);
    return false;
  }
  SurveyPasses(listing, target.host_path, std::move(*bytes));
  return stat && stat->size > 0;
}

/// A run reads a listing of LF line ends as one line: it finds none of its entries, sends
/// every record to VESTRA.ERR as not found and copies the listing with a line end added,
/// which the night would put in its place. The night stops before it changes anything.
void Check::LfListing(const Text& listing, const std::string& host_path) {
  Problem(night_status::kLfListing,
          "the listing " + listing + " (" + host_path +
              "): its lines end with a LF alone, not with CR LF as the board writes them (a "
              "Linux editor writes a file so): VESTRA reads it as one line and finds none of "
              "its entries, so a night changes nothing and ends with " +
              std::to_string(night_status::kLfListing) + "; convert its line ends to CR LF");
}

/// Whether the file's lines end with a LF alone, read a piece at a time up to its first
/// CR; nullopt when it cannot be read, which is said as what a night ends with.
std::optional<bool> Check::LfAloneOrSay(const std::string& path, const std::string& what) {
  try {
    PieceReader reader(files_, path);
    std::vector<char> piece(PieceReader::kPiece);
    LfAloneWatch watch;
    for (uint64_t at = 0;;) {
      const size_t got = reader.ReadAt(at, piece.data(), piece.size());
      if (got == 0 || !watch.See(std::string_view(piece.data(), got))) break;
      at += got;
    }
    return watch.LfAlone();
  } catch (const NightStopped& stopped) {
    Problem(stopped.code,
            what + ": " + stopped.message + ": a night ends with " + std::to_string(stopped.code));
    return std::nullopt;
  }
}

/// The run makes the copy of the listing under $vestra beside it, making that folder
/// when it is not there (a folder that is there is passed over), then opens the copy for
/// writing: what those raise is where a night ends.
void Check::LookAtCopy(const Text& listing) {
  const OutputListing output = OutputListingOf(listing);
  ResolvedPath copies = Resolve(output.directory);
  if (copies.error != 0 || !copies.exists) return;
  std::optional<HostStat> folder = files_.StatOf(copies.host_path);
  const int opens = RunOpenCode(output.path, FileMode::kWriting);
  if (folder && !folder->is_directory && opens != 0) {
    // A file on the way is a path not found.
    Problem(opens, copies.host_path + " is a file: VESTRA makes the copy of " + listing +
                       " in a folder of that name, so a night ends with " + std::to_string(opens) +
                       "; remove it");
    return;
  }
  // An old copy is removed before the run; a folder of its name is not.
  ResolvedPath copy = Resolve(output.path);
  std::optional<HostStat> old_copy;
  if (copy.error == 0 && copy.exists) old_copy = files_.StatOf(copy.host_path);
  if (old_copy && old_copy->is_directory && opens != 0) {
    Problem(opens, copy.host_path + " is a folder: VESTRA makes the copy of " + listing +
                       " there, so a night ends with " + std::to_string(opens) + "; remove it");
    return;
  }
  LookAtFolderRights(copies.host_path, "the copies' folder");
}

/// The file opens for reading, as a night opens it.
bool Check::OpensOrSay(const std::string& path, const std::string& what) {
  try {
    PieceReader reader(files_, path);
    return true;
  } catch (const NightStopped& stopped) {
    Problem(stopped.code,
            what + ": " + stopped.message + ": a night ends with " + std::to_string(stopped.code));
    return false;
  }
}

/// A file the night reads that cannot be read is a failed night, not a failed look.
std::optional<std::string> Check::ReadOrSay(const std::string& path, const std::string& what) {
  try {
    return files_.Read(path);
  } catch (const NightStopped& stopped) {
    Problem(stopped.code,
            what + ": " + stopped.message + ": a night ends with " + std::to_string(stopped.code));
    return std::nullopt;
  }
}

/// Every run also locks the folder of each listing, so that two working folders never
/// post into one board at once; a folder held now fails a night as the working folder's
/// lock does.
void Check::LookAtFolderLock(const std::string& folder, const Text& listing) {
  // A night holds these locks itself while it looks.
  if (for_night_) return;
  if (!folders_locked_.insert(folder).second) return;
  // The very lock a run and a night take, tried and let go at once.
  BoardPaths paths(platform_.files, platform_.drives,
                   std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
  ListingLocks locks(platform_.files);
  if (locks.Take(paths, {listing}) == HostError::kLocked) {
    Problem(night_status::kLocked,
            "another run holds the folder of the listing " + listing + " (" + folder +
                ") now: a night started now would change nothing and end with " +
                std::to_string(night_status::kLocked) +
                "; look again once it "
                "is done");
  }
}

void Check::SurveyPasses(const Text& listing, const std::string& host_path, std::string bytes) {
  // The busiest chunk leaves a pass the least room.
  int summary_lines = 0;
  for (const LogToPost& log : to_post_) {
    summary_lines = std::max(summary_lines, log.look.most_summary_lines);
  }
  NoDisplay screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  ListingSurvey survey;
  try {
    state->channels.OpenFile(listing, kListingChannel, FileMode::kReading);
    survey = SurveyListing(*state, std::move(bytes), summary_lines);
  } catch (const RunEnded& ended) {
    Problem(ended.code, "the listing " + listing + " cannot be read: a night ends with " +
                            std::to_string(ended.code));
    return;
  }
  Say("  " + host_path + ": " + Counted(static_cast<long>(survey.lines.size()), "line") +
      ", read in " + std::to_string(survey.passes.size()) +
      (survey.passes.size() == 1 ? " pass" : " passes") + ".");
  for (const ListingTrap& trap : FindListingTraps(survey, listing, by_key_)) {
    Warning(listing + ": " + trap.words);
  }
}

/// The posting looks up a file by its exact name where an entry of any listing a run
/// posts stands by it: which of the files the logs post are found so is told by all the
/// listings together, read as the runs read them. A listing that cannot be read is
/// passed over here, and said where its own look reads it.
void Check::LookForFilesFoundByKey(const std::vector<Text>& listings) {
  std::set<Text> names;
  for (const LogToPost& log : to_post_) {
    names.insert(log.look.names.begin(), log.look.names.end());
  }
  if (names.empty()) return;
  NoDisplay screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  try {
    by_key_ = FindFilesFoundByKey(*state, listings, names);
  } catch (const RunEnded&) {
    by_key_ = {};
  }
}

}  // namespace vestra::look_work
