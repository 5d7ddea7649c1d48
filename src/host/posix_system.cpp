#include <cstdlib>

#include "host/posix_host_files.h"
#include "host/system.h"
#include "host/terminal.h"

namespace vestra {

std::unique_ptr<HostFiles> SystemHostFiles() { return std::make_unique<PosixHostFiles>(); }

std::unique_ptr<Clock> SystemClockOf() { return std::make_unique<SystemClock>(); }

std::unique_ptr<Display> StandardOutputDisplay() { return std::make_unique<TerminalDisplay>(1); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::string> EnvironmentSetting(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace vestra
