#pragma once

#include <optional>
#include <string>

#include "nightly/command/night_command.h"

namespace vestra {

/// What --help and --version print, when the command is one of them.
std::optional<std::string> OptionText(const NightCommand& command);

/// Every form of the command line, for --help and for a command line the program does
/// not take.
std::string UsageText();

}  // namespace vestra
