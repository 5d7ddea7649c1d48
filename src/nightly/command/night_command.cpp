#include "nightly/command/night_command.h"

#include <algorithm>

#include "driver/command_line.h"
#include "input/transactions.h"

namespace vestra {

namespace {

/// Takes the first word out of words when it is there; says whether it was.
bool TakeOut(std::vector<std::string>& words, const std::string& word) {
  const auto found = std::find(words.begin(), words.end(), word);
  if (found == words.end()) return false;
  words.erase(found);
  return true;
}

// A word led by "-" where a path stands is an option mistyped: taken for a path, it
// would make the next word the log, which may be the config file itself.
bool TakeNightWords(const std::vector<std::string>& args, NightWords& words) {
  std::array<Text, kMaxWords + 1> split;
  if (SplitWords(CommandTailOf(args), kMaxWords, split) < 2 || !IsPathWord(split[1]) ||
      !IsPathWord(split[2])) {
    return false;
  }
  words = NightWords{split[1], split[2], {split[3], split[4]}};
  return true;
}

void TakeRestore(std::vector<std::string> rest, NightCommand& command) {
  command.dry_run = TakeOut(rest, "--dry-run");
  command.taken = rest.size() <= 1 && (rest.empty() || IsPathWord(rest[0]));
  if (command.taken && !rest.empty()) command.backup = rest[0];
}

}  // namespace

bool NightWords::UploadsOnly() const {
  return IsUploadsSwitch(switches[1] == "/U" && switches[0] != "/U" ? switches[1] : switches[0]);
}

std::vector<std::string> NightWords::RunArguments(const std::string& log_path) const {
  std::vector<std::string> args{config, log_path};
  for (const Text& word : switches) {
    if (!word.empty()) args.push_back(word);
  }
  return args;
}

NightCommand ParseNightCommand(const std::vector<std::string>& args) {
  NightCommand command;
  const std::string first = args.empty() ? std::string() : args.front();
  std::vector<std::string> rest = args.empty() ? args : std::vector(args.begin() + 1, args.end());
  if (first == "--help") {
    command.action = NightAction::kHelp;
  } else if (first == "--version") {
    command.action = NightAction::kVersion;
  } else if (first == "--restore") {
    command.action = NightAction::kRestore;
    TakeRestore(std::move(rest), command);
  } else if (first == "--check") {
    command.action = NightAction::kCheck;
    command.taken = TakeNightWords(rest, command.words);
  } else if (first == "--preview") {
    command.action = NightAction::kPreview;
    command.full = TakeOut(rest, "--full");
    command.taken = TakeNightWords(rest, command.words);
  } else {
    command.taken = TakeNightWords(args, command.words);
  }
  return command;
}

bool IsPathWord(const Text& word) { return word.empty() || word.front() != '-'; }

}  // namespace vestra
