#include "nightly/night_report.h"

#include "host/standard_streams.h"
#include "nightly/night.h"
#include "nightly/night_files.h"

namespace vestra {

int PrintNightReport(const std::string& report, int status, HostFiles& files) {
  HostError error = WriteStandardOutput(report);
  if (error == HostError::kNone) return status;
  int ended = status != night_status::kDone ? status : ErrorCodeOf(error);
  std::string line = "vestra-nightly: the report could not be written to standard output (" +
                     std::string(HostErrorWords(error)) + "); the night ends with status " +
                     std::to_string(ended) + ".\n";
  WriteStandardError(line);
  try {
    NightFiles(files).Append(night_path::kNightLog, line);
  } catch (const NightStopped&) {
    // Standard error has it; the night log said what it could.
  }
  return ended;
}

}  // namespace vestra
