#include "input/item_reader.h"

#include <string_view>

namespace vestra {

namespace {

constexpr int kNul = 0;
constexpr int kTab = '\t';
constexpr int kLf = '\n';
constexpr int kCr = '\r';
constexpr int kBlank = ' ';
constexpr int kQuote = '"';
constexpr int kComma = ',';
/// How many of bytes come before the first that stops, an item being a few bytes long.
template <typename Stops>
size_t RunBefore(std::string_view bytes, Stops stops) {
  size_t run = 0;
  while (run < bytes.size() && !stops(bytes[run])) ++run;
  return run;
}

/// Takes the blanks (and the NULs among them) ahead.
void SkipBlanks(ByteSource& source) {
  while (source.Peek() == kBlank || source.Peek() == kNul) source.Skip();
}

/// After a CR that ends an item, an LF right behind it (past any NULs) belongs to the
/// same line end; anything else stays for the next item.
void SkipLineFeedAfterCr(ByteSource& source) {
  if (source.PeekPastNuls() == kLf) source.SkipPastNuls();
}

/// Leading blanks and tabs go; of the trailing ones only blanks, so a tab at the end of
/// a field survives as the board wrote it.
Text Trimmed(const Text& value) {
  size_t first = 0;
  while (first < value.size() && (value[first] == kBlank || value[first] == kTab)) ++first;
  size_t last = value.size();
  while (last > first && value[last - 1] == kBlank) --last;
  return value.substr(first, last - first);
}

/// From the opening quote to the closing one, everything but NULs is the value. Then
/// blanks, and one comma or one line end, are taken.
Text ReadQuoted(ByteSource& source) {
  source.Skip();
  Text value;
  while (true) {
    // The bytes at hand up to the next quote or NUL are taken at once.
    const std::string_view at_hand = source.AtHand();
    const size_t run = RunBefore(at_hand, [](char c) { return c == kQuote || c == kNul; });
    if (run > 0) {
      value.append(at_hand.data(), run);
      source.Take(run);
      continue;
    }
    int byte = source.Next();
    if (byte == kEndOfData) return value;
    if (byte == kQuote) break;
    if (byte != kNul) value.push_back(static_cast<char>(byte));
  }
  SkipBlanks(source);
  if (source.Peek() == kComma) {
    source.Skip();
  } else if (source.Peek() == kCr) {
    source.Skip();
    SkipLineFeedAfterCr(source);
  }
  return value;
}

/// Up to the next comma or CR. An LF that is not part of a CR LF line end is dropped,
/// and so is a CR right behind such an LF, so LF-only line ends do not part items.
Text ReadUnquoted(ByteSource& source) {
  Text value;
  bool after_dropped_lf = false;
  while (true) {
    // The bytes at hand up to the next one that ends or parts an item are taken at once.
    const std::string_view at_hand = source.AtHand();
    const size_t run =
        RunBefore(at_hand, [](char c) { return c == kComma || c == kCr || c == kLf || c == kNul; });
    if (run > 0) {
      value.append(at_hand.data(), run);
      source.Take(run);
      after_dropped_lf = false;
      continue;
    }
    int byte = source.Next();
    if (byte == kEndOfData || byte == kComma) break;
    if (byte == kNul) continue;
    if (byte == kLf) {
      after_dropped_lf = true;
      continue;
    }
    if (byte == kCr) {
      if (after_dropped_lf) {
        after_dropped_lf = false;
        continue;
      }
      SkipLineFeedAfterCr(source);
      break;
    }
    after_dropped_lf = false;
    value.push_back(static_cast<char>(byte));
  }
  return Trimmed(value);
}

}  // namespace

Text ReadItemFrom(ByteSource& source, ErrorTrap& trap) {
  SkipBlanks(source);
  if (source.AtEnd()) trap.EndWith(code::kInputPastEnd);
  if (source.Peek() == kQuote) return ReadQuoted(source);
  return ReadUnquoted(source);
}

Text ReadItem(RunState& state, int channel) {
  return ReadItemFrom(state.channels.Source(channel, code::kInputPastEnd), state.trap);
}

}  // namespace vestra
