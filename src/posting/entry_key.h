#pragma once

#include <string_view>

#include "textio/text.h"

namespace vestra {

/// The positions of a line that can hold a file's name.
constexpr int kEntryKeyPositions = 13;

/// The file name without its extension, from the first 13 positions of a listing line or
/// a summary line: the bytes before the first "." or "," among them, less every blank
/// and "*" (the posted marks), case unchanged.
Text MakeEntryKey(std::string_view line);

/// MakeEntryKey into key without allocating; returns the key's length.
size_t EntryKeyInto(std::string_view line, char (&key)[kEntryKeyPositions]);

/// Whether MakeEntryKey(line) equals key, without building the key.
bool EntryKeyEquals(std::string_view line, std::string_view key);

}  // namespace vestra
