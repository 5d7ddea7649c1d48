#pragma once

#include <array>
#include <string>
#include <vector>

#include "textio/text.h"

namespace vestra {

/// A night's words as VESTRA's command line takes them, upper-cased and cut as it cuts
/// them: CONFIG-FILE TRANSACTION-LOG [/U] [/NL].
struct NightWords {
  Text config;
  Text log;
  /// The words after the log, at most two, as given; empty where there is none.
  std::array<Text, 2> switches;

  /// The switch as VESTRA's command line takes it: the third word, or the fourth when
  /// only it is /U.
  bool UploadsOnly() const;
  /// The arguments of a run of VESTRA over the same config with log in place of the
  /// transaction log.
  std::vector<std::string> RunArguments(const std::string& log_path) const;
};

/// What the program is asked to do, by its first argument.
enum class NightAction { kNight, kCheck, kPreview, kRestore, kHelp, kVersion };

/// The command line, read once: what to do and every word it is done with.
struct NightCommand {
  NightAction action = NightAction::kNight;
  /// False for a command line the program does not take: it shows its usage and ends
  /// with status 2, having done nothing.
  bool taken = true;
  /// A night's, a check's or a preview's words.
  NightWords words;
  /// A preview that shows every changed entry (--full).
  bool full = false;
  /// A restore's backup (empty: the newest) and whether it only says what it would do.
  std::string backup;
  bool dry_run = false;
};

/// The arguments after the program's name, as the program takes them: --help and
/// --version; --check, --preview [--full] and a night over CONFIG-FILE TRANSACTION-LOG
/// [/U] [/NL]; --restore [BACKUP] [--dry-run]. A word led by "-" where a path stands is
/// not taken.
NightCommand ParseNightCommand(const std::vector<std::string>& args);

/// False for a word that begins with "-" where a path stands: an option mistyped, never
/// a file the night may take or read.
bool IsPathWord(const Text& word);

}  // namespace vestra
