#pragma once

#include <string>
#include <vector>

#include "bulletins/bulletins.h"

namespace vestra {

/// What the command line of vestra-bulletins asks for.
struct BulletinsCommand {
  enum class Kind { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kUsageError;
  std::string config_path;
  std::string output_folder;
  BulletinsOptions options;
  /// For a usage error, what was wrong.
  std::string problem;
};

/// CONFIG-FILE OUTPUT-FOLDER [--days N] [--top N] [--name TEXT], or --help, or --version.
/// N is a whole number from 1 to 99999; TEXT a name BoardNameOf takes.
BulletinsCommand ParseBulletinsCommand(const std::vector<std::string>& args);

/// The usage lines, for --help and after a usage error.
std::string BulletinsUsage();

}  // namespace vestra
