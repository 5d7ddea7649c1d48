#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "nightly/statuses.h"
#include "run/run_state.h"

namespace vestra {

/// Where the night keeps its own files, in the working folder: no listing copy is ever
/// made there (copies go into $vestra folders) and the board reads no listing from it.
namespace night_path {
inline const std::string kFolder = "vestra.nightly";
inline const std::string kQueue = kFolder + "/queue";
inline const std::string kProgress = kFolder + "/progress";
inline const std::string kArchive = kFolder + "/archive";
inline const std::string kRefused = kFolder + "/refused";
inline const std::string kBackups = kFolder + "/backups";
/// The listings a restore found changed since the night it undid, kept whole.
inline const std::string kEdited = kFolder + "/edited";
inline const std::string kJournal = kFolder + "/journal";
inline const std::string kChunk = kFolder + "/chunk.txt";
/// What a chunk's run adds to VESTRA.LOG and to VESTRA.ERR, until the commit appends it.
inline const std::string kChunkRunLog = kFolder + "/chunk.log";
inline const std::string kChunkErrors = kFolder + "/chunk.err";
/// What a restore puts back at the end of VESTRA.LOG and VESTRA.ERR.
inline const std::string kRestoreRunLog = kFolder + "/restore.log";
inline const std::string kRestoreErrors = kFolder + "/restore.err";
inline const std::string kNightLog = kFolder + "/night.log";
/// A log left in its place for a record to end, as the night saw it.
inline const std::string kUnfinished = kFolder + "/unfinished";
/// The chunk as VESTRA is given it, spelled as a board path.
inline const std::string kChunkBoardPath = "vestra.nightly\\chunk.txt";
}  // namespace night_path

struct NightSettings {
  /// Backups of this many nights are kept; older ones are removed.
  int keep_nights = 14;
  /// VESTRA.LOG and VESTRA.ERR above this many kilobytes are moved aside at the end of
  /// a good night.
  long rotate_kb = 1024;
  /// How long a log whose last record has no line end is left before it is looked at
  /// again, and how long its size must stand still where the host cannot tell whether
  /// another program has it open.
  std::chrono::milliseconds look_again{3000};
  /// How long the night waits for another program to close a queued log.
  std::chrono::milliseconds writer_wait{30000};
  /// How long the night waits for a night or a VESTRA run of another working folder to
  /// let go of a listing's folder.
  std::chrono::seconds listing_wait{600};
  /// Where a preview makes its scratch folder: the host's folder for temporary files.
  std::string scratch_folder = "/tmp";
};

/// Reads VESTRA_NIGHTLY_KEEP (a whole number from 1), VESTRA_NIGHTLY_ROTATE_KB and
/// VESTRA_NIGHTLY_WAIT (seconds, a whole number from 0) into the settings, and the
/// host's folder for temporary files.
NightSettings EnvironmentSettings();

/// One night over the arguments after the program's name: lock, recover, take the log,
/// post it in chunks, install each chunk's copies, archive, report. With "--restore"
/// and a backup's name (the newest without one), puts the board back as it was before
/// that backup's night instead ("--dry-run" says what that would do); with "--preview",
/// runs the night over copies and says what it would change. What it did is added to report (and
/// appended to the night log). Returns the exit status.
int RunNight(const std::vector<std::string>& args, Platform platform, const NightSettings& settings,
             std::string& report);

}  // namespace vestra
