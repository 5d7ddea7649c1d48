// The chunk run: one in-process run of VESTRA on a chunk of the log.

#include "input/log_records.h"
#include "nightly/night/night_work.h"
#include "posting/annotation.h"
#include "posting/entry_key.h"
#include "posting/not_found.h"

namespace vestra::night_work {

void Night::PostChunk(const std::string& name, PieceReader& log, const Chunk& chunk,
                      Progress& progress, bool last) {
  int number = progress.chunks + 1;
  files_.CopyDurable(log.handle(), log.path(), chunk.begin, chunk.end - chunk.begin, kChunk);
  std::vector<Text> listings = ReadListings();
  RemoveStaleCopies(listings);
  std::vector<Addition> additions =
      RunVestraOnChunk("chunk " + std::to_string(number) + " of " + name);
  if (listings.empty()) listings = ReadListings();
  if (listings.empty()) {
    throw NightStopped{code::kDeviceIoError, "cannot read the config file " + words_.config};
  }
  Progress done{chunk.end, number, progress.records + chunk.records,
                log.SumOf(progress.sum, chunk.begin, chunk.end)};
  const ErrorRecords added = CountErrorRecords(additions);
  Install(name, listings, done, additions, last);
  // Counted once committed: a chunk that failed added nothing to VESTRA.ERR.
  AddErrorRecords(added);
  Say(name + ": chunk " + std::to_string(number) + " posted, records " +
      std::to_string(progress.records + 1) + " to " + std::to_string(done.records) + ".");
  ++chunks_posted_;
  records_posted_ += chunk.records;
  progress = done;
}

/// One in-process run of VESTRA on the chunk, which holds no lock of its own: the night
/// holds the folder's. A run that failed, or went past a failure, stops the night with
/// VESTRA's screen shown. What the run adds to the run log and the error file waits in
/// the night's folder for the install.
std::vector<Addition> Night::RunVestraOnChunk(const std::string& which) {
  StagedOwnFiles staged(platform_.files, {{OwnFilePath(kRunLogName), kChunkRunLog},
                                          {OwnFilePath(kErrorFileName), kChunkErrors}});
  if (HostError error = staged.Begin(); error != HostError::kNone) {
    NightFiles::Stop(error, "stage what VESTRA adds to its run log and error file in", kFolder);
  }
  WatchedHostFiles watched(staged);
  FinalPicture screen;
  int status =
      RunVestra(ChunkArguments(), Platform{watched, platform_.clock, screen, platform_.drives},
                RunOptions{.take_lock = false});
  if (status != 0) {
    report_ += screen.picture();
    // The screen gives the code; the file is the one the run's last failed call named.
    const std::string at = watched.last_failed_path().empty()
                               ? ""
                               : " at " + watched.last_failed_path() + " (" +
                                     std::string(HostErrorWords(watched.last_error())) + ")";
    throw NightStopped{status, "VESTRA ended " + which + " with error code " +
                                   std::to_string(status) + at +
                                   "; nothing of this chunk was put in place, and the log stays "
                                   "queued at this chunk"};
  }
  if (watched.failure() != HostError::kNone) {
    report_ += screen.picture();
    throw NightStopped{ErrorCodeOf(watched.failure()),
                       "VESTRA went on past a failure on " + watched.failed_path() + " (" +
                           std::string(HostErrorWords(watched.failure())) + ") in " + which +
                           "; nothing of this chunk was put in place"};
  }
  return staged.Additions();
}

/// The host path by which a run finds one of its own files in the working folder.
std::string Night::OwnFilePath(std::string_view name) {
  ResolvedPath path = Resolve(name);
  if (path.error != 0) {
    throw NightStopped{path.error, "cannot find " + std::string(name) + " in the working folder"};
  }
  return path.host_path;
}

/// VESTRA's own words, the log's word replaced by the chunk.
std::vector<std::string> Night::ChunkArguments() const {
  return words_.RunArguments(kChunkBoardPath);
}

/// The listings a run posts: slot 1, then on as long as the listing loop goes. Empty when
/// the config cannot be read, the code of the failure then in *error; VESTRA's run says
/// why.
std::vector<Text> Night::ReadListings(int* error) {
  FinalPicture screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  state->config_path = words_.config;
  try {
    ReadDirList(*state);
  } catch (const RunEnded& ended) {
    if (error != nullptr) *error = ended.code;
    return {};
  } catch (const Failure& failure) {
    if (error != nullptr) *error = failure.code;
    return {};
  }
  std::vector<Text> listings{state->dir_list[1]};
  for (int slot = 2; NamesListing(*state, slot); ++slot) {
    listings.push_back(state->dir_list[static_cast<size_t>(slot)]);
  }
  return listings;
}

// A copy left by an earlier run must never be taken for one this run made.
void Night::RemoveStaleCopies(const std::vector<Text>& listings) {
  for (const Text& listing : listings) {
    ResolvedPath copy = Resolve(OutputListingOf(listing).path);
    if (copy.error != 0 || !copy.exists) continue;
    std::optional<HostStat> stat = files_.StatOf(copy.host_path);
    if (stat && !stat->is_directory) files_.Remove(copy.host_path);
  }
}

// Counted in what the run added, which waits apart from the file: the cost of a chunk
// does not grow with VESTRA.ERR.
// The chunk's run staged what it adds to VESTRA.ERR, a chunk's worth: its not-found
// records name each file by its name before the dot, and the chunk's records give the
// downloads of each.
ErrorRecords Night::CountErrorRecords(const std::vector<Addition>& additions) {
  for (const Addition& addition : additions) {
    if (addition.staged != kChunkErrors) continue;
    // A chunk's worth, read once for the counts and the names alike.
    const std::string errors = files_.Read(addition.staged);
    std::vector<int> counts = CountLinesStarting(errors, {kDupeRecordStart, kNotFoundRecordStart});
    ErrorRecords added{counts[0], counts[1], {}};
    if (added.not_found == 0) return added;
    for (size_t from = 0; from < errors.size();) {
      size_t end = errors.find("\r\n", from);
      if (end == std::string::npos) end = errors.size();
      std::string_view line(errors.data() + from, end - from);
      if (line.size() > kNotFoundNameTail.size() + 2 && line.substr(0, 2) == "  " &&
          line.substr(line.size() - kNotFoundNameTail.size()) == kNotFoundNameTail) {
        added.not_found_files[Text(line.substr(2, line.size() - 2 - kNotFoundNameTail.size()))];
      }
      from = end + 2;
    }
    ReadLogRecords(files_.Read(kChunk), [&](const LogRecord& record) {
      auto found = added.not_found_files.find(MakeEntryKey(record.file));
      if (found == added.not_found_files.end()) return;
      if (record.download()) ++found->second.downloads;
      if (record.upload()) found->second.uploaded = true;
    });
    return added;
  }
  return {};
}

void Night::AddErrorRecords(const ErrorRecords& added) {
  conflicts_ += added.conflicts;
  not_found_ += added.not_found;
  for (const auto& [name, file] : added.not_found_files) {
    auto known = not_found_files_.find(name);
    if (known == not_found_files_.end()) {
      if (not_found_files_.size() >= kMostNotFoundNamed) {
        ++not_found_unnamed_;
        continue;
      }
      known = not_found_files_.emplace(name, NotFoundFile{}).first;
    }
    NotFoundFile& night = known->second;
    night.downloads += file.downloads;
    night.uploaded = night.uploaded || file.uploaded;
  }
}

}  // namespace vestra::night_work
