#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "host/board_paths.h"
#include "host/error_code.h"
#include "host/interrupt.h"
#include "host/standard_streams.h"
#include "host/system.h"

namespace {

/// A screen that did not reach standard output fails the run, whatever the run did, so
/// that a batch file or cron never takes it for a good one: the run's own code stands,
/// otherwise the code of the failed write.
int WithScreenShown(const vestra::Display& display, int status) {
  vestra::DisplayFailure failure = display.failure();
  if (failure.error == vestra::HostError::kNone) return status;
  std::fprintf(stderr, "vestra: the screen could not be written to standard output: %s\n",
               failure.cause.c_str());
  return status != 0 ? status : vestra::ErrorCodeOf(failure.error);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    vestra::KeepLineEndsOfStandardStreams();
    std::vector<std::string> args = vestra::ProgramArguments(argc, argv);
    std::unique_ptr<vestra::HostFiles> files = vestra::SystemHostFiles();
    std::unique_ptr<vestra::Clock> clock = vestra::SystemClockOf();
    std::unique_ptr<vestra::Display> display = vestra::StandardOutputDisplay();
    vestra::InstallInterruptHandler();
    int status = vestra::RunVestra(
        args, vestra::Platform{*files, *clock, *display, vestra::EnvironmentDrives()});
    return WithScreenShown(*display, status);
  } catch (const std::exception& error) {
    // Only running out of memory gets here; the trap handles everything else.
    std::fprintf(stderr, "vestra: %s\n", error.what());
    return vestra::code::kDeviceIoError;
  }
}
