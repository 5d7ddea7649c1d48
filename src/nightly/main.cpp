#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/board_paths.h"
#include "host/error_code.h"
#include "host/standard_streams.h"
#include "host/system.h"
#include "nightly/command/options.h"
#include "nightly/night/night.h"
#include "nightly/night/night_report.h"
#include "nightly/plan/check.h"

namespace {

/// Whose report the screen shows: a command line not taken says so as the command it
/// began as.
vestra::ReportOf ReportOf(const vestra::NightCommand& command) {
  switch (command.action) {
    case vestra::NightAction::kCheck:
      return vestra::ReportOf::kCheck;
    case vestra::NightAction::kPreview:
      return vestra::ReportOf::kPreview;
    case vestra::NightAction::kRestore:
      return command.dry_run ? vestra::ReportOf::kDryRun : vestra::ReportOf::kNight;
    default:
      return vestra::ReportOf::kNight;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    vestra::KeepLineEndsOfStandardStreams();
    const vestra::NightCommand command =
        vestra::ParseNightCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (std::optional<std::string> text = vestra::OptionText(command)) {
      std::fwrite(text->data(), 1, text->size(), stdout);
      return 0;
    }
    std::unique_ptr<vestra::HostFiles> files = vestra::SystemHostFiles();
    std::unique_ptr<vestra::Clock> clock = vestra::SystemClockOf();
    vestra::NoDisplay display;
    vestra::Platform platform{*files, *clock, display, vestra::EnvironmentDrives()};
    std::string report;
    const bool check = command.action == vestra::NightAction::kCheck;
    int status = check ? vestra::RunCheck(command, platform, {}, report)
                       : vestra::RunNight(command, platform, vestra::EnvironmentSettings(), report);
    return vestra::PrintNightReport(report, status, *files, ReportOf(command));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vestra-nightly: %s\n", error.what());
    return vestra::code::kDeviceIoError;
  }
}
