#include "bulletins/command_line.h"

#include <cstdlib>

namespace vestra {

namespace {

bool WholeNumber(const std::string& text, int* value) {
  if (text.empty() || text.size() > 5) return false;
  for (char byte : text) {
    if (byte < '0' || byte > '9') return false;
  }
  *value = std::atoi(text.c_str());
  return *value >= 1;
}

}  // namespace

std::string BulletinsUsage() {
  return "usage: vestra-bulletins CONFIG-FILE OUTPUT-FOLDER [--days N] [--top N] [--name TEXT]\n"
         "Writes TOPFILES, NEWFILES and UPLOADRS (.TXT and .ANS) and files.html into\n"
         "OUTPUT-FOLDER from the listings CONFIG-FILE names; the listings are only read.\n"
         "  --days N     NEWFILES holds the files of the last N days (14)\n"
         "  --top N      TOPFILES and UPLOADRS hold N lines at most (as many as fit a\n"
         "               25-line screen with the board's prompt: 18, 17 with --name)\n"
         "  --name TEXT  the board's name, in the bulletins' titles and the page's (none)\n";
}

BulletinsCommand ParseBulletinsCommand(const std::vector<std::string>& args) {
  BulletinsCommand command;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    command.kind = BulletinsCommand::Kind::kHelp;
    return command;
  }
  if (args.size() == 1 && args[0] == "--version") {
    command.kind = BulletinsCommand::Kind::kVersion;
    return command;
  }
  std::vector<std::string> paths;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--days" || arg == "--top") {
      int* value = arg == "--days" ? &command.options.days : &command.options.top;
      if (i + 1 >= args.size() || !WholeNumber(args[i + 1], value)) {
        command.problem = arg + " takes a whole number from 1 to 99999";
        return command;
      }
      ++i;
    } else if (arg == "--name") {
      Text name;
      if (i + 1 >= args.size()) {
        command.problem = "--name takes the board's name";
        return command;
      }
      if (std::string problem = BoardNameOf(args[i + 1], &name); !problem.empty()) {
        command.problem = problem;
        return command;
      }
      command.options.name = args[++i];
    } else if (arg.size() > 1 && arg.front() == '-' && arg[1] == '-') {
      command.problem = "unknown option " + arg;
      return command;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) {
    command.problem =
        paths.size() < 2 ? "a config file and an output folder are needed" : "too many words";
    return command;
  }
  command.config_path = paths[0];
  command.output_folder = paths[1];
  command.kind = BulletinsCommand::Kind::kRun;
  return command;
}

}  // namespace vestra
