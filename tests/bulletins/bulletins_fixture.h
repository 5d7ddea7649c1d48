#pragma once

// The bulletins' test board (tests/bulletins/board) in a scratch folder as drive C:, and
// the bulletins written by hand for it (tests/bulletins/expected).

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "bulletins/bulletins.h"
#include "support/test_support.h"

namespace vestra::testing {

inline std::filesystem::path BulletinsSource() {
  return std::filesystem::path(VESTRA_SOURCE_DIR) / "tests" / "bulletins";
}

inline std::string Expected(const std::string& name) {
  return ReadFile(BulletinsSource() / "expected" / name);
}

/// The run date of the hand-written bulletins.
inline constexpr ClockReading kRunDate{2027, 1, 4, 10, 30, 0, 0};

/// A test board of tests/bulletins in a scratch folder: "board" (the listings of known
/// notes) or "shapes" (listings in the shapes that boards publish).
class BulletinsBoard : public ::testing::Test {
 protected:
  explicit BulletinsBoard(const char* board = "board")
      : platform_({{'C', (scratch_.path() / "c").string()}}) {
    std::filesystem::copy(BulletinsSource() / board / "c", scratch_.path() / "c",
                          std::filesystem::copy_options::recursive);
    platform_.clock() = FakeClock(kRunDate);
  }

  BulletinsOutcome Run(const BulletinsOptions& options = {},
                       const std::string& config = "c:\\pcb\\vestra.cfg",
                       const std::string& output = "c:\\www\\bulletins") {
    std::filesystem::create_directories(scratch_.path() / "c" / "www");
    return RunBulletins(config, output, options, platform_.platform());
  }

  std::string Output(const std::string& name) {
    return ReadFile(scratch_.path() / "c" / "www" / "bulletins" / name);
  }

  ScratchDir scratch_;
  TestPlatform platform_;
};

/// An ANSI bulletin without its colour escapes; every escape must be a colour (SGR) one.
inline std::string WithoutColours(const std::string& ansi, bool* only_colours) {
  static const std::regex kEscape("\x1b\\[[0-9;]*m");
  std::string plain = std::regex_replace(ansi, kEscape, "");
  *only_colours = plain.find('\x1b') == std::string::npos;
  return plain;
}

}  // namespace vestra::testing
