#pragma once

#include <optional>
#include <string>
#include <vector>

#include "textio/text.h"

namespace vestra {

/// What --help and --version print, when the first argument is one of them.
std::optional<std::string> OptionText(const std::vector<std::string>& args);

/// Every form of the command line, for --help and for a command line the program does
/// not take.
std::string UsageText();

/// False for a word that begins with "-" where a path stands: an option mistyped, never
/// a file the night may take or read.
bool IsPathWord(const Text& word);

/// The first argument is --check.
bool IsCheck(const std::vector<std::string>& args);
/// The arguments after --check.
std::vector<std::string> CheckArguments(const std::vector<std::string>& args);

}  // namespace vestra
