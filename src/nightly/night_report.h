#pragma once

#include <string>

#include "host/host_files.h"

namespace vestra {

/// Prints the night's report to standard output. A report that does not reach it fails
/// the night, which ran unseen otherwise: the cause goes to standard error and to the
/// night log, and a night that had ended with 0 ends with the board's code for it (61
/// the disk is full, 57 anything else, such as a closed pipe). Returns the exit status.
int PrintNightReport(const std::string& report, int status, HostFiles& files);

}  // namespace vestra
