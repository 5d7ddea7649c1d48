#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

/// What a night would meet in a transaction log, looked at without posting it.
struct LogLook {
  /// The records a night would post from the place looked from, and in how many chunks.
  long records = 0;
  int chunks = 0;
  /// The most summary lines any of those chunks gives a run: the room a pass of a
  /// listing has depends on it.
  int most_summary_lines = 0;
  /// A record ends before its eighth item: VESTRA's run stops there with 62.
  bool cut_record = false;
};

/// Looks at the log from the byte from on (where its next chunk begins) to the byte end,
/// as the chunks of a night read it; uploads_only as the /U switch sets it. Its line
/// ends and its last record are the night's own look (LogShape).
LogLook LookAtChunks(std::string_view log, size_t from, size_t end, bool uploads_only);

/// How a log stands to one posted before.
struct PostedTwin {
  enum class Kind { kNone, kSame, kBeginsWith };
  Kind kind = Kind::kNone;
  /// The posted log's path, and for kBeginsWith how many bytes of it the log begins with.
  std::string name;
  size_t length = 0;
};

/// A log posted before: where it is and its size.
struct PostedLog {
  std::string path;
  uint64_t size = 0;
};

/// The posted log that log equals, or else the longest one it begins with; read gives
/// a posted log's bytes, and only those no longer than log are read, one at a time.
PostedTwin TwinAmong(std::string_view log, const std::vector<PostedLog>& posted,
                     const std::function<std::string(const std::string& path)>& read);

}  // namespace vestra
