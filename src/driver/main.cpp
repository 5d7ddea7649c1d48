#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "host/board_paths.h"
#include "host/error_code.h"
#include "host/interrupt.h"
#include "host/system.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args = vestra::ProgramArguments(argc, argv);
    std::unique_ptr<vestra::HostFiles> files = vestra::SystemHostFiles();
    std::unique_ptr<vestra::Clock> clock = vestra::SystemClockOf();
    std::unique_ptr<vestra::Display> display = vestra::StandardOutputDisplay();
    vestra::InstallInterruptHandler();
    return vestra::RunVestra(
        args, vestra::Platform{*files, *clock, *display, vestra::EnvironmentDrives()});
  } catch (const std::exception& error) {
    // Only running out of memory gets here; the trap handles everything else.
    std::fprintf(stderr, "vestra: %s\n", error.what());
    return vestra::code::kDeviceIoError;
  }
}
