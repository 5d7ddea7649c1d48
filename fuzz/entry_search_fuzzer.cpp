// MakeEntryKey and FindEntry on a fuzzed pass: the first line of the input is the
// summary line, the others are the pass. The summary line is looked for by its key, and
// by its key and its name, as for a file that a listing holds by its name.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "posting/entry_key.h"
#include "posting/entry_search.h"
#include "posting/listing_lines.h"

using namespace vestra;
using namespace vestra::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = TextLines(InputText(data, size));
  if (lines.empty()) return 0;
  const Text key = MakeEntryKey(lines[0]);
  Require(key.size() <= static_cast<size_t>(kEntryKeyPositions), "a key is at most 13 bytes");
  Require(key.find_first_of(" *.,") == Text::npos, "a key holds no blank, mark, dot or comma");

  std::vector<Text> pass(static_cast<size_t>(kBufferSlots) + 1);
  int line_count = 0;
  for (size_t i = 1; i < lines.size() && line_count < kBufferSlots; ++i) {
    pass[static_cast<size_t>(++line_count)] = lines[i];
  }
  bool listed = false;
  for (int slot = 1; slot <= line_count; ++slot) {
    const Text& line = pass[static_cast<size_t>(slot)];
    Require(EntryKeyEquals(line, key) == (MakeEntryKey(line) == key),
            "the key test agrees with the key");
    if (!BeginsWithBlank(line) && MakeEntryKey(line) == key) listed = true;
  }

  EntryFind find = FindEntry(key, pass, line_count);
  if (key.empty()) {
    Require(!find.found, "an empty key is never found");
    return 0;
  }
  // The window of the halving search may also report a line that begins with a blank.
  Require(find.found || !listed, "an entry in the pass is found");
  if (find.found) {
    Require(find.slot >= 1 && find.slot <= line_count, "the find lies in the pass");
    Require(MakeEntryKey(pass[static_cast<size_t>(find.slot)]) == key, "the find has the key");
  }

  const std::string_view name = SummaryName(lines[0]);
  if (name.empty()) return 0;
  bool named = false;
  for (int slot = 1; slot <= line_count; ++slot) {
    const Text& line = pass[static_cast<size_t>(slot)];
    named |= IsEntryLine(line) && EntryName(line) == name && MakeEntryKey(line) == key;
  }
  const EntryFind own = FindEntry(key, pass, line_count, name);
  Require(own.found == named, "an entry of the name and key is found, and only one");
  if (own.found) {
    const Text& line = pass[static_cast<size_t>(own.slot)];
    Require(IsEntryLine(line) && EntryName(line) == name, "the find has the name");
  }
  return 0;
}
