#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/run_state.h"

namespace vestra {

/// The board path, of the config file and the listings given, whose file the transaction
/// log is, by identity: by any name, hard link or symbolic link. The night never takes
/// such a file as its log, whatever the command line calls it.
std::optional<Text> BoardFileTheLogIs(const Platform& platform, const std::string& log_file,
                                      const Text& config, const std::vector<Text>& listings);

/// Why the night refuses such a log, for the night's report and the check alike.
std::string LogIsBoardFileMessage(const Text& log, const Text& board_file, bool is_config);

}  // namespace vestra
