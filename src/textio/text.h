#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace vestra {

/// A text: bytes in code page 437, positions counted from 1.
using Text = std::string;

/// A number with a blank in front when it is not negative: 500 gives " 500", -3 gives "-3".
Text NumberText(int value);

/// NumberText made in place, for the texts written for every pass.
class NumberChars {
 public:
  explicit NumberChars(int value);
  std::string_view text() const { return std::string_view(bytes_, size_); }

 private:
  char bytes_[12];  // a sign or blank and at most ten digits
  size_t size_;
};

/// Byte-by-byte comparison of unsigned bytes, a proper prefix ordering first.
/// Returns a negative number, 0 or a positive number.
int CompareText(std::string_view a, std::string_view b);

/// The first n bytes (all when n reaches the length). n < 0 raises 5.
Text LeftPart(std::string_view text, int n);
/// The last n bytes, with the rules of LeftPart.
Text RightPart(std::string_view text, int n);
/// n bytes from position p on (fewer at the text's end). p < 1 or n < 0 raises 5.
Text MiddlePart(std::string_view text, int p, int n);
/// Position from 1 of the first occurrence of wanted; 0 for none or an empty text;
/// 1 for an empty wanted in a non-empty text.
int FindText(std::string_view text, std::string_view wanted);

/// The numeric value at the start of a text, read the way the board's BASIC reads it:
/// blanks inside numbers, E or D exponents, &H hexadecimal and &O octal.
double NumberValue(std::string_view text);

/// Stores a value into a 16-bit integer: the nearest integer, a half to the even
/// neighbour, saturating at -32768 and 32767.
int16_t ToInteger(double value);

/// A sum of two counts, saturating at the 16-bit bounds.
int16_t AddCounts(int16_t a, int16_t b);

/// "MM-DD-YYYY".
Text DateText(const ClockReading& now);
/// "HH:MM:SS", seconds rounded from the hundredths, never past 23:59:59.
Text TimeText(const ClockReading& now);

}  // namespace vestra
