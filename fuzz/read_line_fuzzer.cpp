// ReadLine and AtEnd on a channel over a fuzzed file, read back in host reads of a
// fuzzed size, against the same lines read from memory.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

using namespace vestra;
using namespace vestra::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes = InputText(data + 1, size - 1);
  MemoryPlatform platform;
  platform.files().set_read_limit(data[0] + 1u);
  platform.files().AddFile("/board/listing", bytes);
  auto state = std::make_unique<RunState>(platform.platform());

  const std::vector<std::string> expected = TextLines(bytes);
  std::vector<std::string> lines;
  try {
    state->channels.OpenFile("listing", 1, FileMode::kReading);
    while (!state->channels.AtEnd(1)) {
      lines.push_back(state->channels.ReadLine(1));
      Require(lines.size() <= bytes.size(), "every line takes a byte");
    }
  } catch (const RunEnded&) {
    Require(false, "reading a file held in memory ends the run");
  }
  Require(lines == expected, "the channel reads the lines that memory gives");
  for (const std::string& line : lines) {
    Require(line.find('\0') == std::string::npos, "NULs are dropped");
    for (size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r', at + 1)) {
      Require(at > 0 && line[at - 1] == '\n', "a CR of a line follows an LF of the line");
    }
  }
  bool ended = false;
  try {
    state->channels.ReadLine(1);
  } catch (const RunEnded& end) {
    ended = end.code == code::kInputPastEnd;
  }
  Require(ended, "reading past the end raises 62");
  return 0;
}
