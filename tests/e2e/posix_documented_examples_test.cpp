// Every example in the README and the manual pages that runs one of the programs, typed
// as written into a shell, in the order a sysop reads them, on a machine whose board
// lives where the examples say: /srv/bbs (and /home/pi/dosbox/c), the page's folder
// under /var/www/html. Each document is read in a mount namespace of its own, where those
// folders are made afresh from the sample board, so nothing outside the test is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const char* const kPrograms[] = {"vestra", "vestra-nightly", "vestra-bulletins"};

std::string Source(const std::string& path) {
  std::ifstream in(std::string(VESTRA_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Lines LinesOf(const std::string& text) {
  Lines lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The blocks between ``` fences.
std::vector<Lines> MarkdownBlocks(const std::string& text) {
  std::vector<Lines> blocks;
  bool inside = false;
  for (const std::string& line : LinesOf(text)) {
    if (line.starts_with("```")) {
      inside = !inside;
      if (inside) blocks.emplace_back();
    } else if (inside) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

/// A line of a manual page as the reader sees it: "\e" a backslash, "\-" a minus, the
/// font changes gone.
std::string Unescaped(const std::string& line) {
  std::string text;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != '\\' || at + 1 == line.size()) {
      text += line[at];
      continue;
    }
    const char next = line[++at];
    if (next == 'e') text += '\\';
    if (next == '-') text += '-';
    if (next == 'f' && at + 1 < line.size()) ++at;
  }
  return text;
}

/// The blocks between .nf and .fi.
std::vector<Lines> ManualBlocks(const std::string& text) {
  std::vector<Lines> blocks;
  bool inside = false;
  for (const std::string& line : LinesOf(text)) {
    if (line.starts_with(".nf")) {
      inside = true;
      blocks.emplace_back();
    } else if (line.starts_with(".fi")) {
      inside = false;
    } else if (inside) {
      blocks.back().push_back(Unescaped(line));
    }
  }
  return blocks;
}

/// The command of a crontab line (after its five time fields), or the line itself.
std::string CommandOf(const std::string& line) {
  std::stringstream words(line);
  std::string first;
  words >> first;
  if (first.empty() || (first[0] != '*' && (first[0] < '0' || first[0] > '9'))) return line;
  std::string field;
  for (int i = 1; i < 5; ++i) words >> field;
  std::string rest;
  std::getline(words, rest);
  return rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
}

/// The first word of a command, past the variables set for it.
std::string FirstWord(const std::string& command) {
  std::stringstream words(command);
  std::string word;
  while (words >> word && word.find('=') != std::string::npos && word.find('=') > 0) {
  }
  return word;
}

bool IsProgram(const std::string& word) {
  for (const char* program : kPrograms) {
    if (word == program) return true;
  }
  return false;
}

/// A command as an example types it: one of the programs, or the shell's look around
/// the board (cd, ls, diff) between them. A synopsis ("[--check] config-file") is none.
bool IsExampleCommand(const std::string& command) {
  if (command.find(" [") != std::string::npos) return false;
  const std::string first = FirstWord(command);
  return IsProgram(first) || first == "cd" || first == "ls" || first == "diff";
}

/// Whether the command starts one of the programs, itself or after a "cd ... &&".
bool RunsAProgram(const std::string& command) {
  const size_t then = command.find("&& ");
  if (FirstWord(command) == "cd" && then != std::string::npos) {
    return RunsAProgram(command.substr(then + 3));
  }
  return IsProgram(FirstWord(command));
}

/// The commands of a block (a line ending with "&&" or "\" goes on in the next), when
/// every line is a command of an example and one starts a program; none otherwise: a
/// block of a file's lines, a synopsis or the commands of another system is no example.
Lines CommandsOf(const Lines& block) {
  Lines commands;
  bool goes_on = false;
  for (const std::string& line : block) {
    if (goes_on) {
      commands.back() += "\n" + line;
    } else {
      commands.push_back(CommandOf(line));
    }
    goes_on = line.ends_with("&&") || line.ends_with("\\");
  }
  bool runs = false;
  for (const std::string& command : commands) {
    if (!IsExampleCommand(command)) return {};
    runs |= RunsAProgram(command);
  }
  return runs ? commands : Lines();
}

/// A shell script that makes the board's folders afresh and runs the commands one by
/// one, as typed, saying each one's status. A restore that names a backup is read after
/// a night of the time its name gives: with a sample night made then, before the first
/// command (libfaketime stops the clock for it, before a sanitizer's runtime if the
/// programs have one), when setup_night is set.
std::string SessionScript(const Lines& commands, const std::string& bin, bool setup_night) {
  const std::string board = std::string(VESTRA_SOURCE_DIR) + "/examples/board";
  std::string script =
      "for d in /srv /var /home /dev/shm; do mount -t tmpfs tmpfs $d || exit 97; done\n"
      "for root in /srv/bbs /home/pi/dosbox/c; do\n"
      "  mkdir -p $root && cp -r '" +
      board +
      "/c/.' $root/ &&\n"
      "  cp -r '" +
      board +
      "/upload' $root/pcb/main/ || exit 98\n"
      "done\n"
      "mkdir -p /var/www/html /var/tmp\n"
      "export PATH='" +
      bin +
      "':\"$PATH\" HOME=/root\n"
      "cd /srv/bbs/pcb/main\n";
  if (setup_night) {
    script +=
        "lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)\n"
        "[ -n \"$lib\" ] || exit 96\n"
        "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$lib FAKETIME='@2026-12-23 04:30:00' "
        "FAKETIME_DISABLE_SHM=1 "
        "VESTRA_DRIVE_C=/srv/bbs vestra-nightly 'c:\\pcb\\vestra.cfg' "
        "'c:\\pcb\\main\\download.txt' /NL >/dev/null || exit 95\n"
        "cp -r '" +
        board + "/c/pcb/main/Download.txt' /srv/bbs/pcb/main/\n";
  }
  for (const std::string& command : commands) {
    std::string quoted;
    for (char byte : command) quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    // A comparison that finds the copy changed, as a trial's copy is, ends 1.
    const std::string most = command.find("diff ") != std::string::npos ? "1" : "0";
    script += "eval '" + quoted + "' >/dev/null 2>/var/tmp/command.err; status=$?\n";
    script += "[ $status -le " + most + " ] || { echo \"FAILED ($status): '" + quoted +
              "'\"; cat /var/tmp/command.err; }\n";
  }
  return script + "echo done\n";
}

/// The programs under the names the examples type.
std::string ProgramFolder() {
  const fs::path folder = fs::absolute("bin");
  fs::create_directories(folder);
  const char* const binaries[] = {VESTRA_BINARY, VESTRA_NIGHTLY_BINARY, VESTRA_BULLETINS_BINARY};
  for (size_t i = 0; i < 3; ++i)
    fs::create_symlink(fs::absolute(binaries[i]), folder / kPrograms[i]);
  return folder.string();
}

/// Runs each example of the document on a board of its own, made afresh; an example
/// that restores a night's backup finds one, from a sample night.
void ExpectTheExamplesToRunAsTyped(const std::string& document, const std::vector<Lines>& blocks) {
  if (VESTRA_PROGRAMS_EMULATED) GTEST_SKIP() << "the programs run under an emulator here";
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare on this host";
  const testing::ProgramOutcome probe = testing::RunProgram(
      "/usr/bin/unshare", ".", {"--user", "--map-root-user", "--mount", "--fork", "/bin/true"},
      {"PATH=/usr/bin:/bin"});
  if (probe.status != 0) GTEST_SKIP() << "no user and mount namespace for this user here";
  testing::ScratchDir scratch;
  const std::string bin = ProgramFolder();
  int examples = 0;
  for (const Lines& block : blocks) {
    const Lines commands = CommandsOf(block);
    if (commands.empty()) continue;
    ++examples;
    bool restores = false;
    for (const std::string& command : commands) {
      restores |= command.find("--restore") != std::string::npos;
    }
    const testing::ProgramOutcome session =
        testing::RunProgram("/usr/bin/unshare", ".",
                            {"--user", "--map-root-user", "--mount", "--fork", "/bin/sh", "-c",
                             SessionScript(commands, bin, restores)},
                            {"PATH=/usr/bin:/bin"});
    if (session.status == 97) GTEST_SKIP() << "no mount namespace for this user here";
    if (session.status == 96) GTEST_SKIP() << "no libfaketime for the sample night";
    ASSERT_EQ(session.status, 0) << session.screen;
    EXPECT_EQ(session.screen, "done\n")
        << document << ", the example\n  " << commands.front() << "\n"
        << session.screen;
  }
  EXPECT_GT(examples, 0) << document << " shows no command to run";
}

TEST(DocumentedExamples, TheReadmesRunAsTyped) {
  ExpectTheExamplesToRunAsTyped("README.md", MarkdownBlocks(Source("README.md")));
}

TEST(DocumentedExamples, TheManualsRunAsTyped) {
  for (const char* page : {"doc/vestra.1", "doc/vestra-nightly.1", "doc/vestra-bulletins.1"}) {
    SCOPED_TRACE(page);
    ExpectTheExamplesToRunAsTyped(page, ManualBlocks(Source(page)));
  }
}

}  // namespace
}  // namespace vestra
