#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "textio/text.h"

namespace vestra {

/// What a night would meet in the chunks of a transaction log, looked at without posting
/// it; the bytes of the log themselves (line ends, an unfinished record) are its LogShape.
struct ChunkSurvey {
  /// The records a night would post from the place looked from, and in how many chunks.
  long records = 0;
  int chunks = 0;
  /// The records of the last of those chunks.
  long last_chunk_records = 0;
  /// The most summary lines any of those chunks gives a run: the room a pass of a
  /// listing has depends on it.
  int most_summary_lines = 0;
  /// A record ends before its eighth item: VESTRA's run stops there with 62.
  bool cut_record = false;
  /// Records of an upload or a download whose file name holds a small letter: the
  /// search compares bytes with the listings' names, in capitals, so their counts go to
  /// VESTRA.ERR as not found. The first such name.
  long small_letter_records = 0;
  std::string first_small_letter_name;
  /// The file names those chunks' summary lines give, which the posting looks up.
  std::set<Text> names;
};

/// Looks at the log from the byte from on (where its next chunk begins) to the byte end,
/// as the chunks of a night read it; uploads_only as the /U switch sets it. Its line
/// ends and its last record are the night's own look (LogShape).
ChunkSurvey LookAtChunks(std::string_view log, size_t from, size_t end, bool uploads_only);

}  // namespace vestra
