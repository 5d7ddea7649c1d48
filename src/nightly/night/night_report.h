#pragma once

#include <string>

#include "host/host_files.h"

namespace vestra {

/// The widest line of a report: a mail reader or a terminal of 80 columns shows each
/// whole, without a line of its own for the last column.
constexpr size_t kReportWidth = 79;

/// The report with every line wider than kReportWidth broken at its last blank that
/// fits (or after a path's last separator that fits, or at the width), the rest going
/// on in lines indented two columns deeper than the line's own indent.
std::string FitToWidth(const std::string& report, size_t width = kReportWidth);

/// Whose report is printed: the night's or the restore's, or one of those that write
/// nothing, not even the night log: the check's, the preview's, a restore's dry run.
enum class ReportOf { kNight, kCheck, kPreview, kDryRun };

/// Prints the report to standard output, fitted to the width. A report that does not
/// reach it fails the night, which ran unseen otherwise: the cause goes to standard error
/// and (for a night) to the night log, and a night that had ended with 0 ends with the
/// board's code for it (61 the disk is full, 57 anything else, such as a closed pipe).
/// Returns the exit status.
int PrintNightReport(const std::string& report, int status, HostFiles& files,
                     ReportOf whose = ReportOf::kNight);

}  // namespace vestra
