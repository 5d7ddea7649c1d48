// Runs the built program on every board under tests/e2e/cases and compares the files it
// writes and the screen it prints, byte for byte. A case is data only: see the README of
// the cases folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

const fs::path kCases = fs::path(VESTRA_SOURCE_DIR) / "tests" / "e2e" / "cases";

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(kCases, ignored)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> LinesOf(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

struct Outcome {
  std::string screen;
  int status = -1;
};

/// Runs the program in dir with only VESTRA_DRIVE_C=c in its environment; standard
/// output is a pipe, so the final screen comes out once as text.
Outcome RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                   rlim_t address_space = RLIM_INFINITY) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (address_space != RLIM_INFINITY) {
      rlimit limit{address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(VESTRA_BINARY)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char drive[] = "VESTRA_DRIVE_C=c";
    char* envp[] = {drive, nullptr};
    execve(VESTRA_BINARY, argv.data(), envp);
    _exit(127);
  }
  close(out[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    outcome.screen.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return outcome;
}

/// Every regular file below root, by its path relative to root; folders as "name/".
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    if (entry.path().filename() == ".keep") continue;
    if (entry.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      tree[relative] = ReadFile(entry.path());
    }
  }
  return tree;
}

/// Run date and time change with every run: the logs are compared with them masked.
std::string Masked(const std::string& relative, const std::string& bytes) {
  std::string name = fs::path(relative).filename().string();
  std::transform(name.begin(), name.end(), name.begin(), ::toupper);
  if (name != "VESTRA.LOG" && name != "VESTRA.ERR") return bytes;
  static const std::regex kDate("[0-9]{2}-[0-9]{2}-[0-9]{4}");
  static const std::regex kTime("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(std::regex_replace(bytes, kDate, "99-99-9999"), kTime, "99:99:99");
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, WritesTheExpectedFilesAndScreen) {
  const fs::path source = kCases / GetParam();
  testing::ScratchDir scratch;
  if (fs::exists(source / "board")) {
    fs::copy(source / "board", scratch.path(), fs::copy_options::recursive);
  }
  for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
    if (entry.path().filename() == ".keep") fs::remove(entry.path());
  }
  if (fs::exists(source / "readonly")) {
    for (const auto& path : LinesOf(source / "readonly"))
      testing::MakeReadOnly(scratch.path() / path);
  }

  Outcome outcome = RunProgram(scratch.path(), LinesOf(source / "args"));

  EXPECT_EQ(outcome.screen, ReadFile(source / "screen"));
  EXPECT_EQ(std::to_string(outcome.status) + "\n", ReadFile(source / "status"));
  const auto board = TreeOf(source / "board");
  const auto expected = TreeOf(source / "expected");
  const auto actual = TreeOf(scratch.path());
  for (const auto& [path, bytes] : expected) {
    auto found = actual.find(path);
    if (found == actual.end()) {
      ADD_FAILURE() << "missing: " << path;
    } else {
      EXPECT_EQ(Masked(path, found->second), Masked(path, bytes)) << path;
    }
  }
  for (const auto& [path, bytes] : actual) {
    if (expected.count(path) != 0) continue;
    auto before = board.find(path);
    if (before == board.end()) {
      ADD_FAILURE() << "unexpected: " << path;
    } else {
      EXPECT_EQ(bytes, before->second) << "changed: " << path;
    }
  }
}

// A listing line bigger than the memory the program may take ends the run through the
// trap, like any other failure: the run log written before it stays.
TEST(OutOfMemory, EndsTheRunThroughTheTrap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#else
  testing::ScratchDir scratch;
  testing::WriteFile("c/cfg", "c:\\dir1\r\n");
  testing::WriteFile("c/log", "(U),ANN,1,2,GAME.ZIP,3,4,5\r\n");
  testing::WriteFile("c/dir1", "GAME.ZIP x\r\n" + std::string(64 << 20, 'A') + "\r\n");
  Outcome outcome = RunProgram(scratch.path(), {"c:\\cfg", "c:\\log"}, 40 << 20);
  EXPECT_EQ(outcome.status, 7);
  EXPECT_NE(outcome.screen.find("Unrecoverable error-- 7"), std::string::npos);
  EXPECT_EQ(ReadFile("VESTRA.LOG").substr(0, 9), "Run date ");
#endif
}

std::string CaseTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(CaseNames()), CaseTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

}  // namespace
}  // namespace vestra
