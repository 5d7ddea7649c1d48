#pragma once

#include <string_view>

#include "host/host_files.h"

namespace vestra {

/// Writes all the bytes to standard output, or says why it could not: a full disk, or a
/// reader that went away (a closed pipe is a device error, and never ends the process).
HostError WriteStandardOutput(std::string_view bytes);

/// Writes the bytes to standard error as far as it takes them; nothing is reported.
void WriteStandardError(std::string_view bytes);

}  // namespace vestra
