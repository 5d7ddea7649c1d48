#pragma once

// Helpers shared by the tests: a scratch folder that is the working directory while it
// lives, whole-file reads and writes, a clock that stands still, a trap that records.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/system.h"
#include "run/run_state.h"
#include "support/captured_display.h"
#include "support/faulty_host_files.h"
#include "textio/text.h"
#include "textio/trap.h"

namespace vestra::testing {

/// A fresh folder under the system's temp folder, made the working directory for the
/// test's lifetime and removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    do {
      path_ = temp / ("vestra-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    // Read-only files and folders made by a test must not stop the clean-up.
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator it(path_, ignored), end; it != end;
         it.increment(ignored)) {
      fs::perms writable = it->is_directory(ignored)
                               ? fs::perms::owner_all
                               : fs::perms::owner_read | fs::perms::owner_write;
      fs::permissions(it->path(), writable, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

/// No write bit at all on POSIX; the read-only attribute on Windows, which is what the
/// standard library sets there for a path without write permissions.
inline void MakeReadOnly(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::perms read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::perms search = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(path, fs::is_directory(path) ? read | search : read, fs::perm_options::replace);
}

/// Whether the host now holds path read-only. Some hosts keep no read-only folder:
/// Wine has no read-only attribute for a folder.
inline bool IsReadOnly(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  return (fs::status(path, ignored).permissions() & fs::perms::owner_write) == fs::perms::none;
}

/// Undoes MakeReadOnly: Windows removes no read-only file.
inline void MakeWritable(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

/// Lines joined with CR LF, each one ended.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

/// A clock that shows one set time, or a list of times one after the other.
class FakeClock : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(ClockReading reading) { readings_.push_back(reading); }
  explicit FakeClock(std::vector<ClockReading> readings) : readings_(std::move(readings)) {}
  ClockReading Now() override {
    if (readings_.empty()) return ClockReading{1989, 7, 8, 21, 30, 5, 0};
    ClockReading r = readings_[std::min(next_, readings_.size() - 1)];
    ++next_;
    return r;
  }

 private:
  std::vector<ClockReading> readings_;
  size_t next_ = 0;
};

/// Records every code; passes over 75 and ends the run on every other code.
class RecordingTrap : public ErrorTrap {
 public:
  std::vector<int> codes;

 protected:
  void Report(int error_code) override { codes.push_back(error_code); }
};

/// A run state over the real host files, in the working directory, with a fixed clock
/// and a captured screen. Drives come from the given map ("C" -> folder).
class TestPlatform {
 public:
  explicit TestPlatform(std::vector<std::pair<char, std::string>> drives = {})
      : drives_(std::move(drives)) {}

  Platform platform() {
    auto drives = drives_;
    return Platform{*files_, clock_, display_, [drives](char drive) -> std::optional<std::string> {
                      for (const auto& [letter, folder] : drives) {
                        if (letter == drive) return folder;
                      }
                      return std::nullopt;
                    }};
  }

  HostFiles& files() { return *files_; }
  FakeClock& clock() { return clock_; }
  CapturedDisplay& display() { return display_; }

 private:
  std::vector<std::pair<char, std::string>> drives_;
  std::unique_ptr<HostFiles> files_ = SystemHostFiles();
  FakeClock clock_;
  CapturedDisplay display_;
};

/// Every file below root by its path relative to root: a regular file with its bytes, a
/// symbolic link as "-> " and its target.
using FileTree = std::map<std::string, std::string>;
inline FileTree FilesBelow(const std::filesystem::path& root = ".") {
  FileTree files;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    std::string path = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      files[path] = "-> " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[path] = ReadFile(it->path());
    }
  }
  return files;
}

/// The screen as text, rows 1 to the last non-blank one, for comparisons.
inline std::string Picture(const Screen& screen) { return ScreenPicture(screen); }

/// Whether a screen picture shows "Unrecoverable error--" followed by the code. The
/// label and the number are fitted one by one, so the number may open a new row.
inline bool ShowsUnrecoverableError(const std::string& screen, int error_code) {
  const std::string label = "Unrecoverable error--";
  const std::string number = " " + std::to_string(error_code);
  for (size_t at = screen.find(label); at != std::string::npos; at = screen.find(label, at + 1)) {
    size_t next = at + label.size();
    if (next < screen.size() && screen[next] == '\n') ++next;
    size_t end = next + number.size();
    if (screen.compare(next, number.size(), number) == 0 &&
        (end == screen.size() || screen[end] == ' ' || screen[end] == '\n')) {
      return true;
    }
  }
  return false;
}

/// Whether a screen picture shows the trap's words for a code: the missing file's two
/// rows, "File already open", "Subscript out of range", or "Unrecoverable error--" and
/// the code, which is also how a failure to close the files at the end is shown. Rows
/// keep what stood behind the words, and lose their trailing blanks.
inline bool ShowsTrapMessage(const std::string& screen, int error_code) {
  if (ShowsUnrecoverableError(screen, error_code)) return true;
  switch (error_code) {
    case code::kFileNotFound:
      return screen.find(" not found....") != std::string::npos &&
             screen.find("\nCheck your setup and restart") != std::string::npos;
    case code::kFileAlreadyOpen:
      return screen.find("\nFile already open") != std::string::npos;
    case code::kSubscriptOutOfRange:
      return screen.find("\nSubscript out of range") != std::string::npos;
    default:
      return false;
  }
}

/// Runs body and returns the code the run ended with, or 0 when it did not end.
template <typename Body>
int EndCodeOf(Body&& body) {
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended.code;
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace vestra::testing
