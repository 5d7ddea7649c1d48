#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vestra {

/// What --help and --version print, when the first argument is one of them.
std::optional<std::string> OptionText(const std::vector<std::string>& args);

/// The first argument is --check.
bool IsCheck(const std::vector<std::string>& args);
/// The arguments after --check.
std::vector<std::string> CheckArguments(const std::vector<std::string>& args);

}  // namespace vestra
