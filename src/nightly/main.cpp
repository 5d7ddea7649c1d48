#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/board_paths.h"
#include "host/error_code.h"
#include "host/system.h"
#include "nightly/command/options.h"
#include "nightly/night/night.h"
#include "nightly/night/night_report.h"
#include "nightly/plan/check.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::optional<std::string> text = vestra::OptionText(args)) {
      std::fwrite(text->data(), 1, text->size(), stdout);
      return 0;
    }
    std::unique_ptr<vestra::HostFiles> files = vestra::SystemHostFiles();
    std::unique_ptr<vestra::Clock> clock = vestra::SystemClockOf();
    vestra::NoDisplay display;
    vestra::Platform platform{*files, *clock, display, vestra::EnvironmentDrives()};
    std::string report;
    const bool check = vestra::IsCheck(args);
    int status = check ? vestra::RunCheck(vestra::CheckArguments(args), platform, {}, report)
                       : vestra::RunNight(args, platform, vestra::EnvironmentSettings(), report);
    vestra::ReportOf whose = vestra::ReportOf::kNight;
    if (check) {
      whose = vestra::ReportOf::kCheck;
    } else if (!args.empty() && args.front() == "--preview") {
      whose = vestra::ReportOf::kPreview;
    } else if (!args.empty() && args.front() == "--restore" &&
               std::find(args.begin(), args.end(), "--dry-run") != args.end()) {
      whose = vestra::ReportOf::kDryRun;
    }
    return vestra::PrintNightReport(report, status, *files, whose);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vestra-nightly: %s\n", error.what());
    return vestra::code::kDeviceIoError;
  }
}
