#include "textio/plain_span.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vestra {
namespace {

// The lines at the start of bytes as the line-by-line rule takes them: plain bytes ended
// by CR LF, each whole in bytes.
std::vector<std::string_view> LinesOneByOne(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t at = 0;;) {
    const size_t length = PlainLineLength(bytes.substr(at));
    if (length == std::string_view::npos) return lines;
    lines.push_back(bytes.substr(at, length));
    at += length + 2;
  }
}

// The lines as a reader of PlainLineEnds takes them: up to the first end that is no CR LF.
std::vector<std::string_view> LinesByBlocks(std::string_view bytes) {
  std::vector<std::string_view> lines;
  PlainLineEnds ends(bytes, bytes.size());
  for (size_t at = 0;;) {
    const size_t end = ends.Next();
    if (end == std::string_view::npos) return lines;
    EXPECT_EQ(bytes[end], '\r') << end;
    if (end + 1 >= bytes.size() || bytes[end + 1] != '\n') return lines;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
}

std::string RandomBytes(std::mt19937& random, const std::string& alphabet, size_t size) {
  std::string bytes(size, ' ');
  for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
  return bytes;
}

// Where every line ends in CR LF, the blocks give each line whose CR stands in a whole
// block of 64, the same as the lines taken one by one; a tab or a byte past 127 changes
// nothing.
TEST(PlainLineEndsTest, GivesTheLinesOfWholeBlocks) {
  std::mt19937 random(1989);
  const std::string text = "AZ az09 .,|*\t\x81\xe9\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int lines = static_cast<int>(random() % 12);
    for (int line = 0; line < lines; ++line) {
      bytes += RandomBytes(random, text, random() % (round % 3 == 0 ? 8 : 150)) + "\r\n";
    }
    bytes += RandomBytes(random, text, random() % 4);
    const std::vector<std::string_view> expected = LinesOneByOne(bytes);
    const size_t whole = bytes.size() - bytes.size() % 64;
    size_t in_blocks = 0;
    for (size_t at = 0; in_blocks < expected.size(); ++in_blocks) {
      if (at + expected[in_blocks].size() >= whole) break;
      at += expected[in_blocks].size() + 2;
    }
    const std::vector<std::string_view> got = LinesByBlocks(bytes);
    ASSERT_EQ(got, std::vector<std::string_view>(expected.begin(), expected.begin() + in_blocks))
        << testing::PrintToString(bytes);
  }
}

// Any other line end, or a NUL, ends the run of lines given at or before the line it is
// in: every line given is one the line-by-line rule takes, in the same place.
TEST(PlainLineEndsTest, StopsAtOrBeforeAnyOtherLineEnd) {
  std::mt19937 random(4242);
  const std::string bytes_of_lines = "ab \t\x81";
  const std::string odd_bytes = std::string("\r\n\0", 3);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    const int lines = static_cast<int>(random() % 10);
    for (int line = 0; line < lines; ++line) {
      bytes += RandomBytes(random, bytes_of_lines, random() % 90);
      // Now and then a line end of another kind, or a NUL in the line.
      bytes += random() % 4 == 0 ? RandomBytes(random, odd_bytes, 1 + random() % 2) : "\r\n";
    }
    const std::vector<std::string_view> expected = LinesOneByOne(bytes);
    const std::vector<std::string_view> got = LinesByBlocks(bytes);
    ASSERT_LE(got.size(), expected.size()) << testing::PrintToString(bytes);
    ASSERT_EQ(got, std::vector<std::string_view>(expected.begin(), expected.begin() + got.size()))
        << testing::PrintToString(bytes);
  }
}

TEST(PlainLineEndsTest, CasesAtTheEdgesOfBlocks) {
  const std::string line62(62, 'x');
  const struct {
    std::string bytes;
    size_t lines;
  } cases[] = {
      // The CR is the last byte of the block and its LF the first of the next.
      {std::string(63, 'x') + "\r\n" + std::string(63, 'y'), 1},
      {line62 + "\r\n" + line62 + "\r\n", 2},
      // The second line's CR ends a block; the third line is in the next.
      {std::string(63, 'x') + "\r\n" + line62 + "\r\n" + line62 + "\r\n", 3},
      // An LF at the start, as if a line had ended at a CR alone before it.
      {"\n" + line62 + "\r\n" + line62, 0},
      // A CR with no LF after it in the middle of a block.
      {"ab\rcd\r\n" + std::string(120, 'z'), 0},
      // CR CR LF: the first CR is no line end the rule takes.
      {"ab\r\r\n" + std::string(120, 'z'), 0},
      // Nothing but CRs, and CRs between plain lines.
      {std::string(4096, '\r'), 0},
      {line62 + "\r\n" + std::string(4096, '\r'), 1},
      // Fewer than 64 bytes fill no block.
      {"ab\r\ncd\r\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesByBlocks(c.bytes).size(), c.lines) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace vestra
