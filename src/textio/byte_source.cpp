#include "textio/byte_source.h"

#include <cstring>

namespace vestra {

namespace {

// How many bytes at the start of bytes hold no CR, LF or NUL: those go into the line as
// they stand. cr_at is where the next CR stands in bytes (bytes.size() for none), found
// once per line so that a line of many LFs is not searched again for each of them.
size_t PlainSpan(std::string_view bytes, size_t cr_at) {
  const char* data = bytes.data();
  size_t span = cr_at;
  if (const void* lf = std::memchr(data, '\n', span)) span = static_cast<const char*>(lf) - data;
  if (const void* nul = std::memchr(data, '\0', span)) span = static_cast<const char*>(nul) - data;
  return span;
}

size_t CrAt(std::string_view bytes) {
  const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
  return cr == nullptr ? bytes.size()
                       : static_cast<size_t>(static_cast<const char*>(cr) - bytes.data());
}

}  // namespace

void ReadLineFrom(ByteSource& source, std::string& line) {
  line.clear();
  // A CR belongs to the line only right after an LF of the line (LF alone is no line end).
  bool after_lf = false;
  for (;;) {
    std::string_view ahead = source.Ahead();
    if (ahead.empty()) break;
    size_t cr_at = CrAt(ahead);
    // Runs of plain bytes go in whole; the bytes that the rules look at, one by one.
    while (!ahead.empty()) {
      size_t plain = after_lf ? 0 : PlainSpan(ahead, cr_at);
      if (plain > 0) {
        line.append(ahead.data(), plain);
        source.Take(plain);
        ahead.remove_prefix(plain);
        cr_at -= plain;
        continue;
      }
      char byte = ahead.front();
      source.Take(1);
      ahead.remove_prefix(1);
      if (cr_at == 0) {
        cr_at = CrAt(ahead);
      } else {
        --cr_at;
      }
      if (byte == '\0') continue;
      if (byte == '\r' && !after_lf) {
        if (source.PeekPastNuls() == '\n') source.SkipPastNuls();
        return;
      }
      line.push_back(byte);
      after_lf = byte == '\n';
    }
  }
}

std::string ReadLineFrom(ByteSource& source) {
  std::string line;
  ReadLineFrom(source, line);
  return line;
}

}  // namespace vestra
