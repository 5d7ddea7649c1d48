#include "driver/command_line.h"

#include "host/ascii.h"

namespace vestra {

namespace {

bool IsWordBreak(char byte) { return byte == ' ' || byte == '\t'; }

}  // namespace

Text CommandTailOf(const std::vector<std::string>& args) {
  Text joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined += args[i];
  }
  // The system hands the tail over ended by a CR; a NUL ends it as well.
  joined = joined.substr(0, joined.find_first_of(std::string_view("\r\0", 2)));
  Text tail;
  size_t start = joined.find_first_not_of(' ');
  if (start == Text::npos) return tail;
  for (size_t i = start; i < joined.size(); ++i) tail.push_back(UpperAscii(joined[i]));
  return tail;
}

int SplitWords(std::string_view text, int maximum, std::array<Text, kMaxWords + 1>& words) {
  int count = 0;
  bool inside = false;
  for (char byte : text) {
    if (IsWordBreak(byte)) {
      inside = false;
    } else if (inside) {
      words[count].push_back(byte);
    } else {
      if (count == maximum) break;
      ++count;
      words[count].push_back(byte);
      inside = true;
    }
  }
  return count;
}

bool ParseCommandLine(const std::vector<std::string>& args, RunState& state) {
  std::array<Text, kMaxWords + 1> words;
  int count = SplitWords(CommandTailOf(args), kMaxWords, words);
  if (count < 2) return false;
  state.transaction_path = words[2];
  state.config_path = words[1];
  state.no_log = words[3] == "/NL" || (count == 4 && words[4] == "/NL");
  if (count == 4 && words[4] == "/U" && words[3] != "/U") {
    state.uploads_switch = words[4];
  } else {
    state.uploads_switch = words[3];
  }
  return true;
}

void ShowUsage(Screen& screen) {
  static constexpr const char* kUsage[] = {
      "                   VESTRA",
      "                         For PCB 14  BBS",
      " ",
      "      You must enter the config file and the Up/Download file",
      "      on the command line",
      " ",
      "      The format is Vestra path\\configfile path\\Download.txt",
      " ",
      "      where the configfile contains a list of the dirs you want",
      "      to process (with their paths) and the Download.txt file is",
      "      the file containing the Upload/Download transactions. (default",
      "      for PCB 14 is Download.txt but you can specify any file name",
  };
  screen.ClearScreen();
  for (const char* line : kUsage) screen.WriteLine(line);
}

}  // namespace vestra
