#include "textio/plain_span.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/scan_forms.h"

namespace vestra {
namespace {

// The plain rules, written apart from every scan: a line is the bytes up to the first CR,
// LF or NUL, taken when that is a CR with an LF right after it.
size_t SpanByTheRule(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != '\r' && bytes[at] != '\n' && bytes[at] != '\0') ++at;
  return at;
}

std::vector<std::string_view> LinesOneByOne(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t at = 0;;) {
    const size_t length = SpanByTheRule(bytes.substr(at));
    if (at + length + 1 >= bytes.size() || bytes[at + length] != '\r' ||
        bytes[at + length + 1] != '\n') {
      return lines;
    }
    lines.push_back(bytes.substr(at, length));
    at += length + 2;
  }
}

// The lines as a reader of PlainLineEnds takes them: up to the first end that is no CR LF.
template <typename Form>
std::vector<std::string_view> LinesByBlocks(std::string_view bytes) {
  std::vector<std::string_view> lines;
  PlainLineEndsOf<Form> ends(bytes, bytes.size());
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

template <typename Form>
class ByteScanTest : public ::testing::Test {};
TYPED_TEST_SUITE(ByteScanTest, testing::ScanForms, testing::FormName);

// Bytes on either side of CR, LF and NUL, and past 127 (no form may take a byte as
// signed), at every offset and length the steps of a form meet.
const std::string kNearLineBytes = std::string("\r\n\0\t\x0c\x0e\x01\x7f\x80\x8d\xff a", 13);

TYPED_TEST(ByteScanTest, PlainSpanIsTheRule) {
  std::mt19937 random(77);
  for (int round = 0; round < 20000; ++round) {
    // Mostly plain bytes, so that the first line byte falls anywhere in a long span.
    std::string bytes = RandomBytes(random, "a \t\x81", random() % 160);
    for (int odd = 0, n = static_cast<int>(random() % 3); odd < n && !bytes.empty(); ++odd) {
      bytes[random() % bytes.size()] = kNearLineBytes[random() % kNearLineBytes.size()];
    }
    const std::string_view view = std::string_view(bytes).substr(random() % (bytes.size() + 1));
    ASSERT_EQ(PlainSpanOf<TypeParam>(view), SpanByTheRule(view)) << ::testing::PrintToString(view);
    const size_t line = SpanByTheRule(view);
    const bool plain_line = line + 1 < view.size() && view[line] == '\r' && view[line + 1] == '\n';
    ASSERT_EQ(PlainLineLengthOf<TypeParam>(view), plain_line ? line : std::string_view::npos);
  }
}

template <typename Form>
void ExpectMarkBlockToMarkEachByteAsTheRuleDoes() {
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    std::string block(64, ' ');
    for (char& byte : block) {
      byte = static_cast<char>(round % 2 == 0 ? random() % 256 : random() % 16 + 6);
    }
    uint64_t crs = 0;
    uint64_t low = 0;
    Form::MarkBlock(block.data(), &crs, &low);
    for (size_t at = 0; at < 64; ++at) {
      const auto byte = static_cast<unsigned char>(block[at]);
      ASSERT_EQ(crs >> at & 1, byte == '\r' ? 1U : 0U) << at << " " << int{byte};
      ASSERT_EQ(low >> at & 1, byte <= '\r' ? 1U : 0U) << at << " " << int{byte};
    }
  }
}

TYPED_TEST(ByteScanTest, MarkBlockMarksEachByteAsTheRuleDoes) {
  ExpectMarkBlockToMarkEachByteAsTheRuleDoes<TypeParam>();
}

#if defined(VESTRA_SCAN_AVX2)
TEST(WideByteScan, MarkBlockMarksEachByteAsTheRuleDoes) {
  if (!scan::Avx2::Available()) GTEST_SKIP() << "this processor has no AVX2";
  ExpectMarkBlockToMarkEachByteAsTheRuleDoes<scan::Avx2>();
}
#endif

TYPED_TEST(ByteScanTest, MembersOf16MarksEachMember) {
  std::mt19937 random(16);
  for (const std::string_view members : {std::string_view(" "), std::string_view(".,"),
                                         std::string_view(" *"), std::string_view("\xff\x80")}) {
    for (int round = 0; round < 2000; ++round) {
      std::string bytes = RandomBytes(random, std::string(" *.,A\xff\x80\0", 8), 16);
      const unsigned mask = TypeParam::MembersOf16(bytes.data(), members);
      for (unsigned at = 0; at < 16; ++at) {
        ASSERT_EQ(mask >> at & 1, members.find(bytes[at]) != std::string_view::npos ? 1U : 0U)
            << ::testing::PrintToString(bytes) << " " << at;
      }
    }
  }
}

// Where every line ends in CR LF, the blocks give each line whose CR stands in a whole
// block of 64, the same as the lines taken one by one; a tab or a byte past 127 changes
// nothing.
TYPED_TEST(ByteScanTest, LineEndsGiveTheLinesOfWholeBlocks) {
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
    const std::vector<std::string_view> got = LinesByBlocks<TypeParam>(bytes);
    ASSERT_EQ(got, std::vector<std::string_view>(expected.begin(), expected.begin() + in_blocks))
        << ::testing::PrintToString(bytes);
  }
}

// Any other line end, or a NUL, ends the run of lines given at or before the line it is
// in: every line given is one the line-by-line rule takes, in the same place.
TYPED_TEST(ByteScanTest, LineEndsStopAtOrBeforeAnyOtherLineEnd) {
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
    const std::vector<std::string_view> got = LinesByBlocks<TypeParam>(bytes);
    ASSERT_LE(got.size(), expected.size()) << ::testing::PrintToString(bytes);
    ASSERT_EQ(got, std::vector<std::string_view>(expected.begin(), expected.begin() + got.size()))
        << ::testing::PrintToString(bytes);
  }
}

TYPED_TEST(ByteScanTest, LineEndsAtTheEdgesOfBlocks) {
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
    EXPECT_EQ(LinesByBlocks<TypeParam>(c.bytes).size(), c.lines)
        << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace vestra
