#pragma once

#include <memory>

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

}  // namespace vestra
