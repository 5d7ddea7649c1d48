#include "textio/byte_source.h"

#include <cstring>

#include "textio/plain_span.h"

namespace vestra {

bool ReadLineFrom(ByteSource& source, std::string& line) {
  line.clear();
  // A CR belongs to the line only right after an LF of the line (LF alone is no line end).
  bool after_lf = false;
  bool plain = true;
  for (;;) {
    std::string_view ahead = source.Ahead();
    if (ahead.empty()) return false;
    // Runs of plain bytes go in whole; the bytes that the rules look at, one by one.
    size_t span = after_lf ? 0 : PlainSpan(ahead);
    // Most lines are plain bytes ended by CR LF, all at hand.
    if (!after_lf && span + 1 < ahead.size() && ahead[span] == '\r' && ahead[span + 1] == '\n') {
      line.append(ahead.data(), span);
      source.Take(span + 2);
      return plain;
    }
    if (span > 0) {
      line.append(ahead.data(), span);
      source.Take(span);
      continue;
    }
    char byte = ahead.front();
    source.Take(1);
    plain = false;
    if (byte == '\0') continue;
    if (byte == '\r' && !after_lf) {
      // The byte after the CR is mostly at hand; only NULs there need the look-ahead.
      char next = ahead.size() > 1 ? ahead[1] : '\0';
      if (next == '\n') {
        source.Take(1);
      } else if (next == '\0' && source.PeekPastNuls() == '\n') {
        source.SkipPastNuls();
      }
      return false;
    }
    line.push_back(byte);
    after_lf = byte == '\n';
  }
}

// Hand-written files are small: byte by byte is fast enough.
void ReadLineFrom(ByteSource& source, std::string& line, LineEnds ends) {
  if (ends == LineEnds::kCr) {
    ReadLineFrom(source, line);
    return;
  }
  line.clear();
  for (int byte = source.Next(); byte != kEndOfData; byte = source.Next()) {
    if (byte == '\0') continue;
    if (byte == '\r' || byte == '\n') {
      // CR LF and LF CR are each one line end; NULs between them are dropped.
      const int partner = byte == '\r' ? '\n' : '\r';
      if (source.PeekPastNuls() == partner) source.SkipPastNuls();
      return;
    }
    line.push_back(static_cast<char>(byte));
  }
}

std::string ReadLineFrom(ByteSource& source) {
  std::string line;
  ReadLineFrom(source, line);
  return line;
}

}  // namespace vestra
