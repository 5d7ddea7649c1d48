// AnnotateEntry on a fuzzed block and summary line: the first byte picks the entry's
// slot, the first line of the rest is the summary line, the others are the pass.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "posting/annotation.h"

using namespace vestra;
using namespace vestra::fuzzing;

namespace {

bool IsNoteLine(const Text& line) { return line.compare(0, kNotePrefix.size(), kNotePrefix) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> lines = TextLines(InputText(data + 1, size - 1));
  if (lines.size() < 2) return 0;
  MemoryPlatform platform;
  auto state = std::make_unique<RunState>(platform.platform());
  state->summary_list[1] = lines[0];
  state->summary_total = 1;
  int line_count = 0;
  for (size_t i = 1; i < lines.size() && line_count < kBufferSlots; ++i) {
    state->line_buffer[static_cast<size_t>(++line_count)] = lines[i];
  }
  state->line_count = line_count;
  const std::vector<Text> before(state->line_buffer.begin() + 1,
                                 state->line_buffer.begin() + 1 + line_count);
  const int entry_slot = 1 + data[0] % line_count;

  try {
    AnnotateEntry(*state, entry_slot, 1, state->line_count, "c:\\pcb\\gen\\dir1");
  } catch (const RunEnded& end) {
    Require(end.code == code::kSubscriptOutOfRange && line_count == kBufferSlots,
            "annotating ends the run only when the pass has no slot left");
  }
  Require(state->summary_list[1] == lines[0], "the summary line stays as it was");
  const int after_count = state->line_count;
  std::vector<Text> after(state->line_buffer.begin() + 1,
                          state->line_buffer.begin() + 1 + after_count);
  for (int slot = 1; slot <= entry_slot; ++slot) {
    Require(after[static_cast<size_t>(slot - 1)] == before[static_cast<size_t>(slot - 1)],
            "the entry line and the lines above it never change");
  }
  if (after_count == line_count + 1) {
    size_t inserted = 0;
    while (inserted < before.size() && after[inserted] == before[inserted]) ++inserted;
    Require(IsNoteLine(after[inserted]), "an inserted line is a note line");
    after.erase(after.begin() + static_cast<std::ptrdiff_t>(inserted));
    Require(after == before, "an insert moves the other lines down, unchanged");
    return 0;
  }
  Require(after_count == line_count, "at most one line is inserted");
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i] == before[i]) continue;
    ++changed;
    Require(IsNoteLine(after[i]), "a rewritten line is a note line");
    Require(i + 1 == before.size() || before[i + 1].empty() || before[i + 1][0] != ' ',
            "only the block's last line is rewritten");
  }
  Require(changed <= 1, "at most one line is rewritten");
  return 0;
}
