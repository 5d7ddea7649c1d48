#pragma once

#include <string_view>

#include "host/host_files.h"

namespace vestra {

/// Writes all the bytes to standard output, or says why it could not: a full disk, or a
/// reader that went away (a closed pipe is a device error, and never ends the process).
HostError WriteStandardOutput(std::string_view bytes);

/// Writes the bytes to standard error as far as it takes them; nothing is reported.
void WriteStandardError(std::string_view bytes);

/// Has the C library's standard output and standard error pass line ends as they are,
/// so that every program's text ends its lines with LF alone on every host (Windows's
/// C library would make each one CR LF). Called first thing in main.
void KeepLineEndsOfStandardStreams();

}  // namespace vestra
