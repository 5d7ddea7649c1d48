#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "host/board_paths.h"
#include "host/host_files.h"
#include "host/terminal.h"
#include "textio/text.h"
#include "textio/trap.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    vestra::PosixHostFiles files;
    vestra::SystemClock clock;
    vestra::TerminalDisplay display(1);
    return vestra::RunVestra(args,
                             vestra::Platform{files, clock, display, vestra::EnvironmentDrives()});
  } catch (const std::exception& error) {
    // Only running out of memory gets here; the trap handles everything else.
    std::fprintf(stderr, "vestra: %s\n", error.what());
    return vestra::code::kDeviceIoError;
  }
}
