#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nightly/store/night_files.h"

namespace vestra {

/// Where a log's data ends: at its first Ctrl-Z, or at its physical end.
size_t DataEnd(std::string_view log);

/// The part of a log that one VESTRA run posts.
struct Chunk {
  size_t begin = 0;
  /// Where the next chunk begins; the log's size for its last chunk, so that the last
  /// chunk keeps what follows its data (a Ctrl-Z and whatever stands behind it).
  size_t end = 0;
  /// The records a run loads from it (the last one may be cut short by the log's end).
  int records = 0;
};

/// The chunk that begins at begin: the bytes a VESTRA run reading the log from there
/// takes before it stops, found with the program's own item reader, so it ends exactly
/// after the 500th record's last item and its line end. A run that would meet the end
/// of the data first, or fail on a record cut short, takes the rest of the log.
Chunk ChunkAt(std::string_view log, size_t begin);
/// The same for a log on disk, read a piece at a time, whose bytes up to end are taken
/// as the whole log: the last chunk ends at end.
Chunk ChunkAt(PieceReader& log, uint64_t begin, uint64_t end);

}  // namespace vestra
