// A whole run, in-process, on a board decoded from the fuzz input (see DecodeBoard),
// with the board's files held in memory. A file "!fault" holding two numbers, n and k,
// fails the run's host call n with the k-th kind of fault. Whatever the files hold and
// whatever fails, the run must end by itself with a code it shows on the screen, and
// change no file but its own.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>

#include "driver/main_sequence.h"
#include "fuzz_support.h"
#include "host/ascii.h"
#include "support/test_support.h"

using namespace vestra;
using namespace vestra::fuzzing;

namespace {

constexpr std::string_view kBoardFolder = "/board/";
constexpr uint64_t kDiskSize = 64 << 20;

/// The files a run may write: outfile.dat, VESTRA.LOG and VESTRA.ERR in the working
/// directory, and whatever lies in a $vestra folder.
bool IsOwnFile(const std::string& path) {
  if (path.compare(0, kBoardFolder.size(), kBoardFolder) == 0) {
    std::string_view name = std::string_view(path).substr(kBoardFolder.size());
    for (std::string_view own : {"outfile.dat", "VESTRA.LOG", "VESTRA.ERR"}) {
      if (SameIgnoringCase(name, own)) return true;
    }
  }
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end < path.size() && SameIgnoringCase(path.substr(start, end - start), "$vestra")) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

constexpr const char* kFaultFile = "!fault";
constexpr HostError kFaults[] = {HostError::kFull, HostError::kDenied, HostError::kOther,
                                 HostError::kMissing, HostError::kMissingFolder};

/// The codes a run ends with on a board in memory; a failing host call adds its own.
bool IsRunCode(int status, bool faulted) {
  if (faulted && status == code::kDeviceIoError) return true;
  for (int known :
       {0, code::kIllegalFunctionCall, code::kOutOfMemory, code::kSubscriptOutOfRange,
        code::kBadFileNumber, code::kFileNotFound, code::kBadFileMode, code::kFileAlreadyOpen,
        code::kDiskFull, code::kInputPastEnd, code::kBadFileName, code::kPathNotFound}) {
    if (status == known) return true;
  }
  return false;
}

/// Whether the board's texts may name one of the run's own files, which a second run
/// would then read changed.
bool NamesOwnFile(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  for (const char* own : {"OUTFILE", "VESTRA.LOG", "VESTRA.ERR", "$VESTRA"}) {
    if (text.find(own) != std::string::npos) return true;
  }
  return false;
}

/// The night after: a second run on the same board, over the first run's copies, work
/// file and logs, ends the same way and makes the same copies and work file.
void CheckSecondRun(const Board& board, MemoryPlatform& platform,
                    const std::map<std::string, std::string>& first) {
  const std::string first_screen = platform.screen();
  const int status = RunVestra(board.args, platform.platform());
  Require(status == 0, "a second run on the same board goes through");
  Require(platform.screen() == first_screen, "a second run shows the same screen");
  const auto second = platform.files().Files();
  for (const auto& [path, bytes] : second) {
    if (path == "/board/VESTRA.LOG" || path == "/board/VESTRA.ERR") continue;
    auto was = first.find(path);
    if (was == first.end() || was->second != bytes) {
      std::fprintf(stderr, "differs: %s\n", path.c_str());
      Require(false, "a second run writes what the first wrote");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Board board = DecodeBoard(InputText(data, size));
  MemoryPlatform platform;
  platform.files().set_capacity(kDiskSize);
  FaultyHostFiles faulty(platform.files());
  bool faulted = false;
  for (const auto& [path, bytes] : board.files) {
    if (path == kFaultFile) {
      char* rest = nullptr;
      long call = std::strtol(bytes.c_str(), &rest, 10);
      long kind = std::strtol(rest, nullptr, 10);
      faulty.FailAt(call, kFaults[static_cast<size_t>(std::labs(kind)) % std::size(kFaults)]);
      faulted = call > 0;
      continue;
    }
    platform.files().AddFile(std::string(kBoardFolder) + path, bytes);
  }
  const auto before = platform.files().Files();

  const int status = RunVestra(board.args, platform.platform(&faulty));

  if (!IsRunCode(status, faulted)) {
    std::fprintf(stderr, "exit status %d\n", status);
    Require(false, "a run ends with a code of its own");
  }
  if (status != 0 && !testing::ShowsTrapMessage(platform.screen(), status)) {
    std::fprintf(stderr, "status %d, screen:\n%s", status, platform.screen().c_str());
    Require(false, "a failed run shows why");
  }
  const auto after = platform.files().Files();
  for (const auto& [path, bytes] : before) {
    if (IsOwnFile(path)) continue;
    auto found = after.find(path);
    Require(found != after.end(), "no file of the board is removed");
    if (found->second != bytes) std::fprintf(stderr, "changed: %s\n", path.c_str());
    Require(found->second == bytes, "no file of the board is changed");
  }
  for (const auto& [path, bytes] : after) {
    if (before.count(path) == 0 && !IsOwnFile(path)) {
      std::fprintf(stderr, "made: %s\n", path.c_str());
      Require(false, "the run makes no file but its own");
    }
  }
  if (status == 0 && !faulted && !NamesOwnFile(InputText(data, size))) {
    CheckSecondRun(board, platform, after);
  }
  return 0;
}
