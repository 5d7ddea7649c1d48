#pragma once

#include <string>

// The bottom of the night's tree: the names of its own files, which every part that
// reads or writes one of them takes from here.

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

}  // namespace vestra
