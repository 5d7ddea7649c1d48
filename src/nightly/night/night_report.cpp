#include "nightly/night/night_report.h"

#include "host/standard_streams.h"
#include "nightly/store/night_files.h"
#include "nightly/store/night_paths.h"
#include "nightly/store/statuses.h"

namespace vestra {

namespace {

/// The report is UTF-8 (VESTRA's screen among it, in its box characters): its width is
/// counted in characters, and a line is never broken inside one.
bool BeginsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

size_t CharactersFrom(const std::string& line, size_t from) {
  size_t count = 0;
  for (size_t at = from; at < line.size(); ++at) count += BeginsCharacter(line[at]) ? 1 : 0;
  return count;
}

/// Where the first characters characters of line from from end.
size_t AfterCharacters(const std::string& line, size_t from, size_t characters) {
  size_t at = from;
  for (size_t seen = 0; at < line.size(); ++at) {
    if (!BeginsCharacter(line[at])) continue;
    if (seen == characters) break;
    ++seen;
  }
  return at;
}

/// Where a line wider than width breaks: after its last blank that fits, else after the
/// last path separator that fits, else at the width.
size_t BreakOf(const std::string& line, size_t from, size_t width) {
  const size_t fits = AfterCharacters(line, from, width);
  for (const char* marks : {" ", "\\/"}) {
    size_t at = line.find_last_of(marks, fits - 1);
    if (at != std::string::npos && at > from) return at + 1;
  }
  return fits;
}

void AppendFitted(const std::string& line, size_t width, std::string& out) {
  const size_t indent = std::min(line.find_first_not_of(' '), width / 2);
  const std::string deeper(indent + 2, ' ');
  size_t from = 0;
  size_t room = width;
  std::string lead;
  while (CharactersFrom(line, from) > room) {
    size_t at = BreakOf(line, from, room);
    size_t end = at;
    while (end > from && line[end - 1] == ' ') --end;
    out += lead + line.substr(from, end - from) + '\n';
    from = line.find_first_not_of(' ', at);
    if (from == std::string::npos) return;
    lead = deeper;
    room = width - deeper.size();
  }
  out += lead + line.substr(from) + '\n';
}

}  // namespace

std::string FitToWidth(const std::string& report, size_t width) {
  std::string out;
  out.reserve(report.size());
  size_t from = 0;
  while (from < report.size()) {
    size_t end = report.find('\n', from);
    const bool ended = end != std::string::npos;
    if (!ended) end = report.size();
    std::string line = report.substr(from, end - from);
    if (CharactersFrom(line, 0) <= width) {
      out += line;
      if (ended) out += '\n';
    } else {
      AppendFitted(line, width, out);
      if (!ended) out.pop_back();
    }
    from = end + 1;
  }
  return out;
}

int PrintNightReport(const std::string& report, int status, HostFiles& files, ReportOf whose) {
  HostError error = WriteStandardOutput(FitToWidth(report));
  if (error == HostError::kNone) return status;
  int ended =
      status != night_status::kDone && status != night_status::kFound ? status : ErrorCodeOf(error);
  const bool check = whose != ReportOf::kNight;
  const char* command = whose == ReportOf::kCheck     ? "vestra-nightly --check"
                        : whose == ReportOf::kPreview ? "vestra-nightly --preview"
                        : whose == ReportOf::kDryRun  ? "vestra-nightly --restore --dry-run"
                                                      : "vestra-nightly";
  const char* what = whose == ReportOf::kCheck     ? "check"
                     : whose == ReportOf::kPreview ? "preview"
                     : whose == ReportOf::kDryRun  ? "dry run"
                                                   : "night";
  std::string line = std::string(command) + ": the report could not be written to standard " +
                     "output (" + std::string(HostErrorWords(error)) + "); the " + what +
                     " ends with status " + std::to_string(ended) + ".\n";
  WriteStandardError(line);
  if (check) return ended;
  try {
    NightFiles(files).Append(night_path::kNightLog, line);
  } catch (const NightStopped&) {
    // Standard error has it; the night log said what it could.
  }
  return ended;
}

}  // namespace vestra
