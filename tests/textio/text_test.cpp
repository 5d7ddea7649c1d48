/*
 * Pins down the text and number routines by example: number-to-text and text-to-number conversion,
 * byte ordering, cutting, searching, 16-bit saturation and clock formatting. Where a test walks a
 * table, each row goes through an EXPECT macro, so one wrong row is reported and the rest still
 * run. Rejected arguments surface as a thrown Failure, which FailureCode turns into a number to
 * compare, while unreadable numbers and overflow show up in the returned value. The tests share no
 * mutable state and can run in any order; the last one depends on the host's clock.
 */
#include "textio/text.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "textio/trap.h"

namespace vestra {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Returns 0 when body throws nothing, so a missing failure shows up as a mismatch with the
// expected code. Other exception types pass through and fail the test. The parameter is a plain
// function pointer, so only lambdas without captures can be passed.
int FailureCode(void (*body)()) {
  try {
    body();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

TEST(NumberTextTest, BlankBeforeNumbersThatAreNotNegative) {
  struct Case {
    int value;
    const char* text;
  };
  // The blank takes the place of the minus sign, and zero gets it too. -32768 is included because
  // its magnitude does not fit in 16 bits.
  for (const Case& c : std::vector<Case>{
           {7, " 7"}, {-7, "-7"}, {500, " 500"}, {-3, "-3"}, {0, " 0"}, {-32768, "-32768"}}) {
    EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  }
}

TEST(CompareTextTest, OrdersByUnsignedBytesWithPrefixFirst) {
  struct Case {
    std::string a;
    std::string b;
    int sign;
  };
  // The "\x80" row fails if bytes are compared as signed char, where 0x80 is -128 and sorts below
  // 0x7f. The last row passes an explicit length because a plain literal would end at the NUL and
  // make both sides equal.
  for (const Case& c : std::vector<Case>{{"ABC", "ABCD", -1},
                                         {"", "A", -1},
                                         {"B", "AZZZ", 1},
                                         {"abc", "ABC", 1},
                                         {"Z", "a", -1},
                                         {"ABC", "ABC", 0},
                                         {"", "", 0},
                                         {"\x80", "\x7f", 1},
                                         {std::string("A\0", 2), "A", 1}}) {
    int result = CompareText(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so CompareText may return any magnitude.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(TextPartsTest, CutsAsTheBoardDoes) {
  EXPECT_EQ(LeftPart("ABC", 0), "");
  EXPECT_EQ(LeftPart("ABC", 2), "AB");
  EXPECT_EQ(LeftPart("ABC", 5), "ABC");
  EXPECT_EQ(RightPart("ABC", 0), "");
  EXPECT_EQ(RightPart("ABC", 2), "BC");
  EXPECT_EQ(RightPart("ABC", 9), "ABC");
  // Positions count from 1, so 4 is just past the end of "ABC" and gives empty text rather than a
  // failure. Counts that run past the end are cut short.
  EXPECT_EQ(MiddlePart("ABC", 4, 1), "");
  EXPECT_EQ(MiddlePart("ABC", 2, 10), "BC");
  EXPECT_EQ(MiddlePart("ABC", 2, 1), "B");
  EXPECT_EQ(MiddlePart("ABC", 1, 0), "");
  EXPECT_EQ(MiddlePart("", 1, 1), "");
}

TEST(TextPartsTest, NegativeCountsAndStartsBeforeOneRaiseFive) {
  EXPECT_EQ(FailureCode([] { LeftPart("ABC", -1); }), code::kIllegalFunctionCall);
  EXPECT_EQ(FailureCode([] { RightPart("ABC", -1); }), code::kIllegalFunctionCall);
  EXPECT_EQ(FailureCode([] { MiddlePart("ABC", 0, 1); }), code::kIllegalFunctionCall);
  EXPECT_EQ(FailureCode([] { MiddlePart("ABC", 1, -1); }), code::kIllegalFunctionCall);
  // Even empty text with a zero count raises the failure for start 0, so the start must be checked
  // before any shortcut for empty input.
  EXPECT_EQ(FailureCode([] { MiddlePart("", 0, 0); }), code::kIllegalFunctionCall);
}

TEST(FindTextTest, PositionOfFirstOccurrence) {
  struct Case {
    const char* text;
    const char* wanted;
    int position;
  };
  // Empty wanted text is found at 1, except in empty text, where the answer is 0; the order of
  // those two checks matters.
  for (const Case& c : std::vector<Case>{{"ABC", "", 1},
                                         {"", "", 0},
                                         {"", "A", 0},
                                         {"ABC", "D", 0},
                                         {"ABCBC", "BC", 2},
                                         {"AB", "ABC", 0},
                                         {"GAME.ZIP", "GAME.ZIP", 1}}) {
    EXPECT_EQ(FindText(c.text, c.wanted), c.position) << c.text << " / " << c.wanted;
  }
}

TEST(NumberValueTest, ReadsDecimalNumbers) {
  struct Case {
    std::string text;
    double value;
  };
  // Blanks inside a number are skipped, so "1 2" is 12. D works like E: "25D-1" is 25 / 10 = 2.5.
  // An exponent without digits counts as 0, and a second point or second exponent ends the number.
  for (const Case& c : std::vector<Case>{
           {"  12 ", 12},   {"12abc", 12},        {"abc", 0},     {"", 0},           {"1 2", 12},
           {"\t\n 12", 12}, {"\r12", 0},  // a carriage return is not stepped over before the number
           {"1\r\n2", 12},  {"- 1 2 . 5", -12.5}, {"+7", 7},      {"007", 7},        {"3.25", 3.25},
           {".5", 0.5},     {"1.2.3", 1.2},       {"--5", 0},     {"-", 0},          {"1.5E2", 150},
           {"1.5e+2", 150}, {"25D-1", 2.5},       {"2d 1", 20},   {"1 E - 2", 0.01}, {"1E", 1},
           {"1E+", 1},      {"12E x", 12},        {"1E2E3", 100}, {"E5", 0},         {"  &H10", 16},
       }) {
    EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(NumberValueTest, ReadsHexadecimalAndOctal) {
  struct Case {
    const char* text;
    double value;
  };
  // Without a letter after "&" the digits are octal: "&17" is 8 + 7 = 15, and "&18" stops at the 8
  // and gives 1. A sign before "&" makes the result 0. "&HFFFF" stays 65535 and does not wrap to
  // -1.
  for (const Case& c : std::vector<Case>{{"&H1F", 31},
                                         {"&hff", 255},
                                         {"&HFFFF", 65535},
                                         {"&H12345678", 305419896},
                                         {"&H", 0},
                                         {"&Hxyz", 0},
                                         {"&O17", 15},
                                         {"&o17", 15},
                                         {"&17", 15},
                                         {"&18", 1},
                                         {"&", 0},
                                         {"&H1 0", 1},  // nothing skipped inside
                                         {"& H10", 0},
                                         {"-&H10", 0}}) {
    EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << c.text;
  }
}

TEST(NumberValueTest, LongDigitStringsAndHugeExponentsStayFinite) {
  std::string zeros(500, '0');
  struct Case {
    std::string text;
    double value;
  };
  // Digits and exponent must be combined before scaling. In the third row the 1 stands at 10^-501
  // and E+501 brings it back to 1; scaling in two steps would underflow to 0 first. The exponents
  // of over 20 digits would overflow a 64-bit counter that is not capped.
  for (const Case& c : std::vector<Case>{
           {"1" + std::string(399, '0'), kInfinity},
           {"-1" + std::string(399, '0'), -kInfinity},
           {"0." + zeros + "1E+501", 1},
           {zeros + "25", 25},
           {"1" + zeros + "E-500", 1},
           {"1E99999999999999999999999", kInfinity},
           {"-1E999999", -kInfinity},
           {"1E-99999999999999999999", 0},
           {"1E400", kInfinity},
           {"1E-400", 0},
           {"&H" + std::string(300, 'F'), kInfinity},
       }) {
    EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << c.text.substr(0, 20);
  }
}

TEST(ToIntegerTest, RoundsHalfToEvenAndSaturates) {
  struct Case {
    double value;
    int16_t stored;
  };
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Values beyond the range stop at its
  // ends, and this must be settled before the cast, since converting an out-of-range double to
  // int16_t is undefined. NaN has no nearest end and gives 0.
  for (const Case& c : std::vector<Case>{{2.5, 2},
                                         {3.5, 4},
                                         {-2.5, -2},
                                         {-3.5, -4},
                                         {0.5, 0},
                                         {-0.5, 0},
                                         {1.4999, 1},
                                         {1.5001, 2},
                                         {32767.4, 32767},
                                         {32767.5, 32767},
                                         {40000, 32767},
                                         {-32768.5, -32768},
                                         {-40000, -32768},
                                         {1e300, 32767},
                                         {-1e300, -32768},
                                         {kInfinity, 32767},
                                         {-kInfinity, -32768},
                                         {std::nan(""), 0}}) {
    EXPECT_EQ(ToInteger(c.value), c.stored) << c.value;
  }
  // 65535 saturates here; reinterpreting its bits would give -1.
  EXPECT_EQ(ToInteger(NumberValue("&HFFFF")), 32767);
}

TEST(AddCountsTest, SaturatesAtTheBounds) {
  EXPECT_EQ(AddCounts(3, 4), 7);
  EXPECT_EQ(AddCounts(32767, 1), 32767);
  // The sum is 64000, which would wrap to -1536 in 16 bits.
  EXPECT_EQ(AddCounts(32000, 32000), 32767);
  EXPECT_EQ(AddCounts(-32768, -1), -32768);
}

TEST(DateTimeTextTest, FormatsTheClockReading) {
  EXPECT_EQ(DateText(ClockReading{1989, 7, 8, 0, 0, 0, 0}), "07-08-1989");
  EXPECT_EQ(DateText(ClockReading{2024, 12, 31, 0, 0, 0, 0}), "12-31-2024");
  struct Case {
    int hour, minute, second, hundredths;
    const char* text;
  };
  // From 50 hundredths the time rounds up, carrying into minutes and hours: 10:59:59.50 becomes
  // 11:00:00. The last second of the day is held at 23:59:59, because a carry there would need the
  // next day's date.
  for (const Case& c : std::vector<Case>{{9, 5, 3, 0, "09:05:03"},
                                         {9, 5, 3, 49, "09:05:03"},
                                         {10, 59, 59, 50, "11:00:00"},
                                         {12, 34, 59, 99, "12:35:00"},
                                         {23, 59, 58, 50, "23:59:59"},
                                         {23, 59, 59, 50, "23:59:59"},
                                         {23, 59, 59, 99, "23:59:59"},
                                         {0, 0, 0, 0, "00:00:00"}}) {
    EXPECT_EQ(TimeText(ClockReading{1989, 7, 8, c.hour, c.minute, c.second, c.hundredths}), c.text);
  }
}

TEST(SystemClockTest, ReadsTheHostsLocalClock) {
  // Taken before the reading, so a second may tick over in between; the tolerance of 2 allows for
  // that.
  time_t before = time(nullptr);
  ClockReading now = SystemClock().Now();
  tm local{};
  local.tm_year = now.year - 1900;
  local.tm_mon = now.month - 1;
  local.tm_mday = now.day;
  local.tm_hour = now.hour;
  local.tm_min = now.minute;
  local.tm_sec = now.second;
  // Lets mktime work out whether daylight saving applies. The 0 left by the initializer would
  // claim standard time and could shift the result by an hour.
  local.tm_isdst = -1;
  EXPECT_LE(std::abs(static_cast<double>(mktime(&local) - before)), 2.0);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
}

}  // namespace
}  // namespace vestra
