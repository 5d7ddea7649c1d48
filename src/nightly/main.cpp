#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/board_paths.h"
#include "host/error_code.h"
#include "host/system.h"
#include "nightly/night.h"
#include "nightly/night_report.h"

namespace {

/// The night shows no live screen: it prints what it did once, for cron to mail.
class NoDisplay : public vestra::Display {
 public:
  void Final(const vestra::ScreenCells&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::unique_ptr<vestra::HostFiles> files = vestra::SystemHostFiles();
    std::unique_ptr<vestra::Clock> clock = vestra::SystemClockOf();
    NoDisplay display;
    std::string report;
    int status = vestra::RunNight(
        args, vestra::Platform{*files, *clock, display, vestra::EnvironmentDrives()},
        vestra::EnvironmentSettings(), report);
    return vestra::PrintNightReport(report, status, *files);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vestra-nightly: %s\n", error.what());
    return vestra::code::kDeviceIoError;
  }
}
