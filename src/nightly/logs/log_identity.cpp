#include "nightly/logs/log_identity.h"

#include "host/board_paths.h"
#include "run/own_files.h"

namespace vestra {

std::optional<Text> BoardFileTheLogIs(const Platform& platform, const std::string& log_file,
                                      const Text& config, const std::vector<Text>& listings) {
  HostStat log;
  if (platform.files.Stat(log_file, &log) != HostError::kNone) return std::nullopt;
  BoardPaths paths(platform.files, platform.drives,
                   std::vector<std::string>(kOwnNames.begin(), kOwnNames.end()));
  std::vector<Text> board_files{config};
  board_files.insert(board_files.end(), listings.begin(), listings.end());
  for (const Text& board_file : board_files) {
    ResolvedPath path = paths.Resolve(board_file);
    HostStat stat;
    if (path.error != 0 || !path.exists ||
        platform.files.Stat(path.host_path, &stat) != HostError::kNone) {
      continue;
    }
    if (stat.identity == log.identity) return board_file;
  }
  return std::nullopt;
}

std::string LogIsBoardFileMessage(const Text& log, const Text& board_file, bool is_config) {
  return "the transaction log " + log + " is " +
         (is_config ? "the config file" : "the listing " + board_file) +
         " itself: the night never takes it as its log; name the log the board writes";
}

}  // namespace vestra
