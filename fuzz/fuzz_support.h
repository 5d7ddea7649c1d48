#pragma once

// What the fuzz targets share: a run state over files held in memory, and the ways a
// fuzz input is cut into lines and boards.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal.h"
#include "run/run_state.h"
#include "support/captured_display.h"
#include "support/memory_host_files.h"
#include "textio/byte_source.h"

namespace vestra::fuzzing {

/// Stops the target with a message when a property does not hold; libFuzzer keeps the
/// input that did it.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

/// Shows nothing; ends the run on every code but 75, like the screen's trap.
class SilentTrap : public ErrorTrap {
 protected:
  void Report(int error_code) override { (void)error_code; }
};

class StillClock : public Clock {
 public:
  ClockReading Now() override { return ClockReading{1989, 7, 8, 21, 30, 5, 0}; }
};

/// The host's files, a clock and a screen for one run, all in memory. The working
/// directory is /board and drive C its folder c, as on the test boards.
class MemoryPlatform {
 public:
  MemoryPlatform() : files_("/board") {}

  MemoryHostFiles& files() { return files_; }
  /// The final screen, once a run has ended.
  const std::string& screen() const { return display_.picture(); }
  /// The platform over the given files (these files, or others wrapped around them).
  Platform platform(HostFiles* files = nullptr) {
    return Platform{files != nullptr ? *files : files_, clock_, display_,
                    [](char drive) -> std::optional<std::string> {
                      if (drive == 'C') return std::string("c");
                      return std::nullopt;
                    }};
  }

 private:
  MemoryHostFiles files_;
  StillClock clock_;
  CapturedDisplay display_;
};

/// The lines of bytes as a text file gives them (CR LF line ends, Ctrl-Z ends the data).
inline std::vector<std::string> TextLines(std::string bytes) {
  StringSource source(std::move(bytes));
  std::vector<std::string> lines;
  while (!source.AtEnd()) lines.push_back(ReadLineFrom(source));
  return lines;
}

inline std::string InputText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

/// A board in one fuzz input: the command line's words (separated by blanks) on the
/// first line, then each file as a line "--8<-- " with its path under the board's
/// folder, a line end and its bytes, up to the next "\n--8<-- ".
struct Board {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;
};

inline constexpr std::string_view kFileMark = "\n--8<-- ";

inline Board DecodeBoard(std::string_view input) {
  Board board;
  size_t mark = input.find(kFileMark);
  std::string_view command = input.substr(0, mark);
  size_t start = 0;
  while (start < command.size()) {
    size_t end = command.find(' ', start);
    if (end == std::string_view::npos) end = command.size();
    if (end > start) board.args.emplace_back(command.substr(start, end - start));
    start = end + 1;
  }
  while (mark != std::string_view::npos) {
    size_t path_at = mark + kFileMark.size();
    size_t next = input.find(kFileMark, path_at);
    std::string_view entry = input.substr(
        path_at, next == std::string_view::npos ? std::string_view::npos : next - path_at);
    size_t line_end = entry.find('\n');
    std::string_view path = entry.substr(0, line_end);
    std::string_view bytes =
        line_end == std::string_view::npos ? std::string_view() : entry.substr(line_end + 1);
    if (!path.empty()) board.files.emplace_back(std::string(path), std::string(bytes));
    mark = next;
  }
  return board;
}

}  // namespace vestra::fuzzing
