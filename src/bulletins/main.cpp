#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bulletins/bulletins.h"
#include "bulletins/command_line.h"
#include "host/board_paths.h"
#include "host/error_code.h"
#include "host/standard_streams.h"
#include "host/system.h"

int main(int argc, char** argv) {
  try {
    vestra::KeepLineEndsOfStandardStreams();
    const std::vector<std::string> args = vestra::ProgramArguments(argc, argv);
    const vestra::BulletinsCommand command = vestra::ParseBulletinsCommand(args);
    switch (command.kind) {
      case vestra::BulletinsCommand::Kind::kHelp:
        std::fputs(vestra::BulletinsUsage().c_str(), stdout);
        return 0;
      case vestra::BulletinsCommand::Kind::kVersion:
        std::printf("vestra-bulletins %s\n", VESTRA_VERSION);
        return 0;
      case vestra::BulletinsCommand::Kind::kUsageError:
        std::fprintf(stderr, "vestra-bulletins: %s\n%s", command.problem.c_str(),
                     vestra::BulletinsUsage().c_str());
        return 2;
      case vestra::BulletinsCommand::Kind::kRun:
        break;
    }
    std::unique_ptr<vestra::HostFiles> files = vestra::SystemHostFiles();
    std::unique_ptr<vestra::Clock> clock = vestra::SystemClockOf();
    vestra::NoDisplay display;
    const vestra::BulletinsOutcome outcome = vestra::RunBulletins(
        command.config_path, command.output_folder, command.options,
        vestra::Platform{*files, *clock, display, vestra::EnvironmentDrives()});
    std::fputs(outcome.messages.c_str(), stderr);
    if (outcome.status == 0) {
      std::printf("vestra-bulletins: %ld entries of %ld listings, bulletins written to %s\n",
                  outcome.entries, outcome.listings, command.output_folder.c_str());
    }
    return outcome.status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vestra-bulletins: %s\n", error.what());
    return vestra::code::kDeviceIoError;
  }
}
