#include "textio/byte_source.h"

namespace vestra {

std::string ReadLineFrom(ByteSource& source) {
  std::string line;
  // A CR belongs to the line only right after an LF of the line (LF alone is no line end).
  bool after_lf = false;
  while (true) {
    int byte = source.Peek();
    if (byte == kEndOfData) break;
    source.Skip();
    if (byte == '\0') continue;
    if (byte == '\r' && !after_lf) {
      if (source.PeekPastNuls() == '\n') source.SkipPastNuls();
      break;
    }
    line.push_back(static_cast<char>(byte));
    after_lf = byte == '\n';
  }
  return line;
}

}  // namespace vestra
