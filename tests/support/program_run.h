#pragma once

// Runs the built program as a child process, the way the sysop's batch file does: in a
// given folder, with a given environment, its standard output a pipe (so the final screen
// comes out once, as text) or, started on its own, a terminal.

#include <string>

namespace vestra::testing {

struct ProgramOutcome {
  std::string screen;  ///< everything the program wrote to standard output
  int status = -1;     ///< the exit status, or -1 when the program did not exit by itself
  int signal = 0;      ///< the signal that ended the program, or 0
  long peak_kb = 0;    ///< the most memory the program held at once
};

/// How the screen of a run that found its working folder's lock held ends: the banner's
/// last row, then the code.
inline const std::string kLockedOutEnding =
    "    Currently processing transaction file - C:\\PCB\\DOWNLOAD.TXT\n"
    "Unrecoverable error-- 70\n";

inline bool EndsLockedOut(const ProgramOutcome& outcome) {
  return outcome.screen.ends_with(kLockedOutEnding);
}

}  // namespace vestra::testing

#ifdef _WIN32
#include "support/win32_program_run.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vestra::testing {

struct ProgramLimits {
  /// Caps the memory the program may take.
  rlim_t address_space = RLIM_INFINITY;
  /// Runs it as nobody when the tests run as root, for whom mode bits mean nothing.
  bool unprivileged = false;
  /// Ends the program with SIGALRM after this many seconds, so that a hang fails a test
  /// rather than stopping it; 0 lets it run.
  unsigned timeout_seconds = 0;
  /// The descriptor the program's standard error goes to; the test's own when -1.
  int standard_error = -1;
};

constexpr uid_t kNobody = 65534;

#ifndef VESTRA_PROGRAMS_EMULATED
#define VESTRA_PROGRAMS_EMULATED 0
#endif
/// Whether the programs run under an emulator (a cross build's tests under qemu): it keeps
/// no cap a test sets on the program's memory, and its own memory counts in the figures.
inline constexpr bool kProgramsEmulated = VESTRA_PROGRAMS_EMULATED;

/// Whether a cap on the program's memory is kept.
inline bool MemoryCapsHold() { return !kProgramsEmulated; }

/// A folder under the host's temporary folder that every user may enter, removed when the
/// test program ends.
class FolderForEveryone {
 public:
  FolderForEveryone() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vestra-programs-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      std::filesystem::permissions(path_, std::filesystem::perms(0755));
    }
  }
  ~FolderForEveryone() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Copies the file at from to to, executable by everyone.
inline void CopyForEveryone(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(to, std::filesystem::perms(0755));
}

/// The built program as a user other than the builder can start it. The tests may be built
/// in a folder that only root can enter (root's home, a mktemp -d folder), where a program
/// run as nobody would not start at all: such a run starts a copy made in a folder that
/// everyone can enter. Under an emulator the program is a script naming the built
/// program, in single quotes: the copy names a copy of that too.
inline std::string ProgramForEveryone(const std::string& program) {
  static FolderForEveryone folder;
  static std::map<std::string, std::string> copies;
  if (auto found = copies.find(program); found != copies.end()) return found->second;
  if (folder.path().empty()) return program;
  std::filesystem::path copy = folder.path() / std::to_string(copies.size());
  std::filesystem::create_directory(copy);
  std::filesystem::permissions(copy, std::filesystem::perms(0755));
  copy /= std::filesystem::path(program).filename();
  std::ifstream in(program, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.starts_with("#!")) {
    for (size_t open = bytes.find('\''); open != std::string::npos;
         open = bytes.find('\'', open + 1)) {
      size_t close = bytes.find('\'', open + 1);
      if (close == std::string::npos) break;
      std::filesystem::path named = bytes.substr(open + 1, close - open - 1);
      std::error_code error;
      if (named.is_absolute() && !named.string().starts_with("/usr/") &&
          std::filesystem::is_regular_file(named, error)) {
        std::filesystem::path named_copy =
            copy.parent_path() / (named.filename().string() + ".bin");
        CopyForEveryone(named, named_copy);
        bytes.replace(open + 1, close - open - 1, named_copy.string());
        close = open + 1 + named_copy.string().size();
      }
      open = close;
    }
    std::ofstream(copy, std::ios::binary) << bytes;
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
  } else {
    CopyForEveryone(program, copy);
  }
  return copies[program] = copy.string();
}

/// Starts program in dir with exactly the given environment ("NAME=value" texts), its
/// standard output the descriptor output; returns its process id.
inline pid_t StartProgram(const std::string& program, const std::filesystem::path& dir,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, int output,
                          const ProgramLimits& limits = {}) {
  const bool as_nobody = limits.unprivileged && geteuid() == 0;
  const std::string started = as_nobody ? ProgramForEveryone(program) : program;
  pid_t pid = fork();
  if (pid == 0) {
    // A test that ignores the signal of its leases gives the program the default.
    signal(SIGIO, SIG_DFL);
    dup2(output, 1);
    if (output != 1) close(output);
    if (limits.standard_error >= 0) dup2(limits.standard_error, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (limits.address_space != RLIM_INFINITY) {
      rlimit limit{limits.address_space, limits.address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.timeout_seconds != 0) alarm(limits.timeout_seconds);
    if (as_nobody) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(started.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    execve(started.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

/// Reads what the program pid writes to the other end of output until it is done (the
/// end of a pipe, or EIO from a pseudo-terminal), closes output and waits for the
/// program to end.
inline ProgramOutcome FinishProgram(pid_t pid, int output) {
  ProgramOutcome outcome;
  char buffer[4096];
  for (ssize_t got; (got = read(output, buffer, sizeof buffer)) > 0;) {
    outcome.screen.append(buffer, static_cast<size_t>(got));
  }
  close(output);
  int wait_status = 0;
  rusage usage{};
  wait4(pid, &wait_status, 0, &usage);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  outcome.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  outcome.peak_kb = usage.ru_maxrss;
  return outcome;
}

/// Runs program in dir with exactly the given environment ("NAME=value" texts).
inline ProgramOutcome RunProgram(const std::string& program, const std::filesystem::path& dir,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment,
                                 const ProgramLimits& limits = {}) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  pid_t pid = StartProgram(program, dir, args, environment, out[1], limits);
  close(out[1]);
  return FinishProgram(pid, out[0]);
}

}  // namespace vestra::testing

#endif
