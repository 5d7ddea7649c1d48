#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

/// The program's arguments (argv[1] on) as the board's bytes: as given on POSIX; on
/// Windows read as UTF-16, whatever the machine's ANSI code page, each character its
/// code-page-437 byte and '?' where it has none.
std::vector<std::string> ProgramArguments(int argc, char** argv);

/// An environment variable's value as host path bytes; nullopt when it is not set or
/// (on Windows) holds a character that no code-page-437 byte stands for.
std::optional<std::string> EnvironmentSetting(const std::string& name);

}  // namespace vestra
