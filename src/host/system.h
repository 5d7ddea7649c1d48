#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/clock.h"
#include "host/display.h"
#include "host/host_files.h"

namespace vestra {

/// The machine's own services, as the build's platform provides them.
std::unique_ptr<HostFiles> SystemHostFiles();
std::unique_ptr<Clock> SystemClockOf();
/// Standard output as the program's screen: drawn live on a terminal, otherwise the
/// final picture as text.
std::unique_ptr<Display> StandardOutputDisplay();

/// An environment variable's value as host path bytes; nullopt when it is not set or
/// (on Windows) holds a character that no code-page-437 byte stands for.
std::optional<std::string> EnvironmentSetting(const std::string& name);

}  // namespace vestra
