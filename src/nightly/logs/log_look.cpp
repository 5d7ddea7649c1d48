#include "nightly/logs/log_look.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>
#include <vector>

#include "textio/byte_source.h"

namespace vestra {

namespace {

constexpr std::string_view kUnfinishedMark = "vestra-nightly unfinished 1\n";

/// Follows the line ends of the data byte by byte; the last byte that is not a NUL is
/// what an LF is judged by.
class LineEndWatch {
 public:
  void See(std::string_view bytes, uint64_t at, LogShape& shape) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char byte = bytes[i];
      if (byte == '\0') continue;
      if (byte == '\n' || byte == '\r') shape.records_end = at + i + 1;
      if (byte == '\n' && last_ != '\r') shape.lf_alone = true;
      last_ = byte;
    }
  }

 private:
  char last_ = '\0';
};

bool TakeNumber(std::string_view& text, std::string_view label, uint64_t& value) {
  if (text.substr(0, label.size()) != label) return false;
  text.remove_prefix(label.size());
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + text.size() || *end != '\n') return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  return true;
}

/// Whether the first size bytes of log are those of archived, summed into sum.
bool BeginsWith(PieceReader& log, PieceReader& archived, uint64_t size, uint64_t& sum) {
  std::vector<char> ours(PieceReader::kPiece);
  std::vector<char> theirs(PieceReader::kPiece);
  for (uint64_t at = 0; at < size;) {
    auto want = static_cast<size_t>(std::min<uint64_t>(PieceReader::kPiece, size - at));
    size_t got = archived.ReadAt(at, theirs.data(), want);
    if (got == 0 || log.ReadAt(at, ours.data(), got) != got) return false;
    if (std::memcmp(ours.data(), theirs.data(), got) != 0) return false;
    sum = SumOf(sum, std::string_view(theirs.data(), got));
    at += got;
  }
  return true;
}

}  // namespace

LogShape LookAtLog(PieceReader& log, uint64_t before) {
  LogShape shape;
  LineEndWatch watch;
  bool in_data = true;
  std::vector<char> piece(PieceReader::kPiece);
  for (;;) {
    const size_t got = log.ReadAt(shape.size, piece.data(), piece.size());
    if (got == 0) break;
    std::string_view bytes(piece.data(), got);
    if (shape.size < before) {
      auto ahead = static_cast<size_t>(std::min<uint64_t>(before - shape.size, got));
      shape.sum_before = SumOf(shape.sum_before, bytes.substr(0, ahead));
    }
    shape.sum = SumOf(shape.sum, bytes);
    if (in_data) {
      size_t mark = bytes.find(static_cast<char>(kCtrlZ));
      watch.See(bytes.substr(0, mark), shape.size, shape);
      if (mark != std::string_view::npos) {
        in_data = false;
        shape.data_end = shape.size + mark;
      }
    }
    shape.size += got;
  }
  if (in_data) shape.data_end = shape.size;
  return shape;
}

std::optional<ArchivedStart> ArchivedTwin(NightFiles& files, const std::string& folder,
                                          PieceReader& log, uint64_t size) {
  std::vector<std::string> paths;
  if (!files.Exists(folder)) return std::nullopt;
  for (const std::string& name : files.List(folder)) paths.push_back(JoinPath(folder, name));
  return TwinAmong(files, paths, log, size);
}

std::optional<ArchivedStart> TwinAmong(NightFiles& files, const std::vector<std::string>& paths,
                                       PieceReader& log, uint64_t size) {
  std::optional<ArchivedStart> best;
  for (const std::string& path : paths) {
    std::optional<HostStat> stat = files.StatOf(path);
    if (!stat || stat->is_directory || stat->size == 0 || stat->size > size) continue;
    if (best && stat->size <= best->size) continue;
    PieceReader archived(files, path);
    uint64_t sum = kSumOfNothing;
    if (BeginsWith(log, archived, stat->size, sum)) best = ArchivedStart{path, stat->size, sum};
  }
  return best;
}

std::string ChangedLogRemedy(const std::string& progress_path) {
  return "Put those bytes back as they were (mend only what follows them), or remove " +
         progress_path +
         " to post the whole log again (its records posted already are then counted again)";
}

std::string EncodeUnfinished(const UnfinishedLog& log) {
  std::string out(kUnfinishedMark);
  out += "path " + std::to_string(log.path.size()) + ":" + log.path + "\n";
  out += "size " + std::to_string(log.size) + "\n";
  out += "sum " + std::to_string(log.sum) + "\n";
  out += "end\n";
  return out;
}

std::optional<UnfinishedLog> DecodeUnfinished(std::string_view text) {
  UnfinishedLog log;
  uint64_t length = 0;
  if (text.substr(0, kUnfinishedMark.size()) != kUnfinishedMark) return std::nullopt;
  text.remove_prefix(kUnfinishedMark.size());
  if (text.substr(0, 5) != "path ") return std::nullopt;
  text.remove_prefix(5);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end == text.data() + text.size() || *end != ':') return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  if (length >= text.size() || text[static_cast<size_t>(length)] != '\n') return std::nullopt;
  log.path = std::string(text.substr(0, static_cast<size_t>(length)));
  text.remove_prefix(static_cast<size_t>(length) + 1);
  if (!TakeNumber(text, "size ", log.size) || !TakeNumber(text, "sum ", log.sum) || text != "end\n")
    return std::nullopt;
  return log;
}

void PauseFor(std::chrono::milliseconds wait) {
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

}  // namespace vestra
