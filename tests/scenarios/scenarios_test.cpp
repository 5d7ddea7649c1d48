// Runs the built program on every scenario folder beside this file and compares the files
// it leaves and the screen it prints, byte for byte, with the run's dates and times masked.
// A scenario is data only; README.md in this folder describes its files.
//
// With VESTRA_SCENARIOS_RECORD set in the environment, each scenario that runs writes what
// the program did into its folder (screen, status, expected/) instead of comparing: the way
// a new scenario gets its expected files, which are then read and checked by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/ascii.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

const fs::path kScenarios = fs::path(VESTRA_SOURCE_DIR) / "tests" / "scenarios";

/// Marks a folder that must exist although it holds nothing; git keeps no empty folders.
constexpr const char* kKeep = ".keep";

constexpr const char* kWordBreaks = " \t\r\n";

/// The words of a text, split at blanks, tabs and line ends.
std::vector<std::string> WordsIn(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(kWordBreaks, at);
    if (at == std::string::npos) return words;
    size_t end = std::min(text.find_first_of(kWordBreaks, at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
}

/// The scenario folders the driver was built with: the build lists the folders, so that
/// a new one rebuilds the driver and is registered as a test.
std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names = WordsIn(VESTRA_SCENARIOS);
  std::sort(names.begin(), names.end());
  return names;
}

/// The words of a file. The program joins its arguments with blanks and splits them
/// again, so this loses nothing it could see.
std::vector<std::string> WordsOf(const fs::path& path) { return WordsIn(ReadFile(path)); }

std::vector<std::string> LinesOf(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

/// Every file below root by its path relative to root, and every folder as "name/".
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const fs::path& root) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    if (entry.path().filename() == kKeep) continue;
    if (entry.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      tree[relative] = ReadFile(entry.path());
    }
  }
  return tree;
}

/// Run date and time change with every run: the logs are kept and compared with them
/// masked.
std::string Masked(const std::string& relative, const std::string& bytes) {
  // The logs are named by the program's own case rule, as the program finds them.
  std::string name = fs::path(relative).filename().string();
  if (!SameIgnoringCase(name, "VESTRA.LOG") && !SameIgnoringCase(name, "VESTRA.ERR")) return bytes;
  static const std::regex kDate("[0-9]{2}-[0-9]{2}-[0-9]{4}");
  static const std::regex kTime("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(std::regex_replace(bytes, kDate, "99-99-9999"), kTime, "99:99:99");
}

/// The board as the program finds it: a scratch copy, with the read-only files made so.
void SetUpBoard(const fs::path& source, const fs::path& scratch) {
  if (fs::exists(source / "board")) {
    fs::copy(source / "board", scratch, fs::copy_options::recursive);
  }
  std::vector<fs::path> keeps;
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    if (entry.path().filename() == kKeep) keeps.push_back(entry.path());
  }
  for (const auto& keep : keeps) fs::remove(keep);
  if (fs::exists(source / "readonly")) {
    for (const auto& path : LinesOf(source / "readonly")) testing::MakeReadOnly(scratch / path);
  }
}

std::vector<std::string> EnvironmentOf(const fs::path& source) {
  if (fs::exists(source / "env")) return LinesOf(source / "env");
  return {"VESTRA_DRIVE_C=c"};
}

/// What the run made or changed: the entries of after that the board did not hold as they
/// are now.
Tree ChangesOf(const Tree& board, const Tree& after) {
  Tree changes;
  for (const auto& [path, bytes] : after) {
    auto before = board.find(path);
    if (before == board.end() || before->second != bytes) changes[path] = bytes;
  }
  return changes;
}

void Record(const fs::path& source, const testing::ProgramOutcome& outcome, const Tree& changes) {
  WriteFile(source / "screen", outcome.screen);
  WriteFile(source / "status", std::to_string(outcome.status) + "\n");
  fs::remove_all(source / "expected");
  for (const auto& [path, bytes] : changes) {
    if (path.back() != '/') WriteFile(source / "expected" / path, Masked(path, bytes));
  }
  for (const auto& [path, bytes] : changes) {
    fs::path folder = source / "expected" / path;
    if (path.back() == '/' && !fs::exists(folder)) WriteFile(folder / kKeep, "");
  }
}

void Compare(const fs::path& source, const testing::ProgramOutcome& outcome, const Tree& board,
             const Tree& after) {
  EXPECT_EQ(outcome.screen, ReadFile(source / "screen"));
  EXPECT_EQ(std::to_string(outcome.status) + "\n", ReadFile(source / "status"));
  const Tree expected = TreeOf(source / "expected");
  for (const auto& [path, bytes] : expected) {
    auto found = after.find(path);
    if (found == after.end()) {
      ADD_FAILURE() << "missing: " << path;
    } else {
      EXPECT_EQ(Masked(path, found->second), Masked(path, bytes)) << path;
    }
  }
  for (const auto& [path, bytes] : after) {
    if (expected.count(path) != 0) continue;
    auto before = board.find(path);
    if (before == board.end()) {
      ADD_FAILURE() << "unexpected: " << path;
    } else {
      EXPECT_EQ(bytes, before->second) << "changed: " << path;
    }
  }
  for (const auto& [path, bytes] : board) {
    if (after.count(path) == 0) ADD_FAILURE() << "removed: " << path;
  }
}

class Scenario : public ::testing::TestWithParam<std::string> {};

/// Whether a folder of the board holds two names that differ only in ASCII case, which a
/// host that ignores case cannot keep apart.
bool HoldsCaseVariants(const fs::path& board) {
  if (!fs::exists(board)) return false;
  std::map<fs::path, std::vector<std::string>> names;
  for (const auto& entry : fs::recursive_directory_iterator(board)) {
    std::string name = entry.path().filename().string();
    std::vector<std::string>& siblings = names[entry.path().parent_path()];
    for (const std::string& sibling : siblings) {
      if (SameIgnoringCase(sibling, name)) return true;
    }
    siblings.push_back(name);
  }
  return false;
}

TEST_P(Scenario, LeavesTheExpectedFilesAndScreen) {
  const fs::path source = kScenarios / GetParam();
  if (SystemHostFiles()->NamesIgnoreCase() && HoldsCaseVariants(source / "board")) {
    GTEST_SKIP() << "the board holds names that differ only in case, which this host keeps as one";
  }
  testing::ScratchDir scratch;
  SetUpBoard(source, scratch.path());
  if (fs::exists(source / "readonly")) {
    for (const auto& path : LinesOf(source / "readonly")) {
      if (!testing::IsReadOnly(scratch.path() / path)) {
        GTEST_SKIP() << path << " cannot be made read-only on this host";
      }
    }
  }
  const Tree board = TreeOf(scratch.path());

  testing::ProgramOutcome outcome = testing::RunProgram(
      VESTRA_BINARY, scratch.path(), WordsOf(source / "args"), EnvironmentOf(source));

  const Tree after = TreeOf(scratch.path());
  if (std::getenv("VESTRA_SCENARIOS_RECORD") != nullptr) {
    Record(source, outcome, ChangesOf(board, after));
  } else {
    Compare(source, outcome, board, after);
  }
}

std::string ScenarioTestName(const ::testing::TestParamInfo<std::string>& info) {
  // Folder names are lower-case letters, digits and "-"; a test name may not hold "-".
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Boards, Scenario, ::testing::ValuesIn(ScenarioNames()), ScenarioTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Scenario);

}  // namespace
}  // namespace vestra
