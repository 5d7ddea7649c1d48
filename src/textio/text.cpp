#include "textio/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "textio/trap.h"

namespace vestra {

namespace {

constexpr int kIntegerMin = -32768;
constexpr int kIntegerMax = 32767;

// Beyond these powers of ten a double is infinite or zero, so a longer exponent need not
// be followed digit by digit.
constexpr long long kExponentLimit = 400;
constexpr long long kExponentCap = 1'000'000'000;

void RequireCount(int n) {
  if (n < 0) throw Failure{code::kIllegalFunctionCall};
}

bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Blanks the board's BASIC steps over once a number has begun.
bool IsInsideBlank(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Blanks it steps over before a number.
bool IsLeadingBlank(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

// The value of a hexadecimal (or octal) digit, or -1 when the byte is none.
int DigitValue(unsigned char byte, int base) {
  int value = -1;
  if (IsDigit(byte)) {
    value = byte - '0';
  } else if (byte >= 'A' && byte <= 'F') {
    value = byte - 'A' + 10;
  } else if (byte >= 'a' && byte <= 'f') {
    value = byte - 'a' + 10;
  }
  return value < base ? value : -1;
}

// Reads the bytes of a decimal number, stepping over the inside blanks.
class DecimalScanner {
 public:
  explicit DecimalScanner(std::string_view text, size_t start) : text_(text), at_(start) {}

  // The next byte that is not an inside blank, 0 at the end.
  unsigned char Peek() {
    while (at_ < text_.size() && IsInsideBlank(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : 0;
  }
  void Skip() { ++at_; }

 private:
  std::string_view text_;
  size_t at_;
};

// 0.digits times ten to the power of the exponent, for digits without leading zeros.
double ScaledValue(const std::string& digits, long long exponent) {
  if (exponent > kExponentLimit) return std::numeric_limits<double>::infinity();
  if (exponent < -kExponentLimit) return 0.0;
  std::string plain = "0." + digits + "e" + std::to_string(exponent);
  double value = 0.0;
  auto [end, error] =
      std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::general);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    return exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

double DecimalValue(std::string_view text, size_t start) {
  // A carriage return is stepped over only inside a number, never before it.
  if (start < text.size() && text[start] == '\r') return 0.0;
  DecimalScanner scan(text, start);
  bool negative = false;
  if (scan.Peek() == '+' || scan.Peek() == '-') {
    negative = scan.Peek() == '-';
    scan.Skip();
  }
  // All mantissa digits without leading zeros, and where the point stands among them.
  std::string digits;
  long long point = 0;
  bool any_digit = false;
  while (IsDigit(scan.Peek())) {
    if (!digits.empty() || scan.Peek() != '0') digits += static_cast<char>(scan.Peek());
    if (!digits.empty()) ++point;
    any_digit = true;
    scan.Skip();
  }
  if (scan.Peek() == '.') {
    scan.Skip();
    while (IsDigit(scan.Peek())) {
      if (!digits.empty() || scan.Peek() != '0') {
        digits += static_cast<char>(scan.Peek());
      } else {
        --point;
      }
      any_digit = true;
      scan.Skip();
    }
  }
  long long exponent = 0;
  unsigned char letter = scan.Peek();
  if (any_digit && (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd')) {
    scan.Skip();
    bool exponent_negative = false;
    if (scan.Peek() == '+' || scan.Peek() == '-') {
      exponent_negative = scan.Peek() == '-';
      scan.Skip();
    }
    while (IsDigit(scan.Peek())) {
      exponent = std::min(kExponentCap, exponent * 10 + (scan.Peek() - '0'));
      scan.Skip();
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (digits.empty()) return 0.0;
  double magnitude = ScaledValue(digits, point + exponent);
  return negative ? -magnitude : magnitude;
}

// An unsigned whole number in base 16 or 8, from start on, with nothing skipped inside.
double RadixValue(std::string_view text, size_t start, int base) {
  double value = 0.0;
  for (size_t at = start; at < text.size(); ++at) {
    int digit = DigitValue(static_cast<unsigned char>(text[at]), base);
    if (digit < 0) break;
    value = value * base + digit;
  }
  return value;
}

Text TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

NumberChars::NumberChars(int value) {
  char* end = bytes_;
  if (value >= 0) *end++ = ' ';
  end = std::to_chars(end, bytes_ + sizeof bytes_, value).ptr;
  size_ = static_cast<size_t>(end - bytes_);
}

Text NumberText(int value) { return Text(NumberChars(value).text()); }

int CompareText(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    auto left = static_cast<unsigned char>(a[i]);
    auto right = static_cast<unsigned char>(b[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Text LeftPart(std::string_view text, int n) {
  RequireCount(n);
  return Text(text.substr(0, static_cast<size_t>(n)));
}

Text RightPart(std::string_view text, int n) {
  RequireCount(n);
  size_t count = std::min(text.size(), static_cast<size_t>(n));
  return Text(text.substr(text.size() - count));
}

Text MiddlePart(std::string_view text, int p, int n) {
  if (p < 1) throw Failure{code::kIllegalFunctionCall};
  RequireCount(n);
  auto start = static_cast<size_t>(p) - 1;
  if (start >= text.size()) return Text();
  return Text(text.substr(start, static_cast<size_t>(n)));
}

int FindText(std::string_view text, std::string_view wanted) {
  if (text.empty()) return 0;
  size_t found = text.find(wanted);
  if (found == std::string_view::npos) return 0;
  return static_cast<int>(std::min<size_t>(found + 1, std::numeric_limits<int>::max()));
}

double NumberValue(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsLeadingBlank(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && text[at] == '&') {
    ++at;
    if (at < text.size() && (text[at] == 'H' || text[at] == 'h'))
      return RadixValue(text, at + 1, 16);
    if (at < text.size() && (text[at] == 'O' || text[at] == 'o'))
      return RadixValue(text, at + 1, 8);
    return RadixValue(text, at, 8);
  }
  return DecimalValue(text, at);
}

int16_t ToInteger(double value) {
  if (std::isnan(value)) return 0;
  if (value >= kIntegerMax) return kIntegerMax;
  if (value <= kIntegerMin) return kIntegerMin;
  double below = std::floor(value);
  double fraction = value - below;
  double nearest = below;
  // Between the bounds, below is a whole number an int holds: its parity is the int's.
  const bool odd = static_cast<int>(below) % 2 != 0;
  if (fraction > 0.5 || (fraction == 0.5 && odd)) nearest = below + 1;
  return static_cast<int16_t>(std::clamp(nearest, double{kIntegerMin}, double{kIntegerMax}));
}

int16_t AddCounts(int16_t a, int16_t b) {
  return static_cast<int16_t>(std::clamp(int{a} + int{b}, kIntegerMin, kIntegerMax));
}

Text DateText(const ClockReading& now) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", now.month, now.day, now.year);
  return buffer;
}

Text TimeText(const ClockReading& now) {
  int hour = now.hour;
  int minute = now.minute;
  int second = std::min(now.second, 59);  // a leap second shows as the one before it
  if (now.hundredths >= 50) ++second;
  if (second == 60) {
    second = 0;
    ++minute;
  }
  if (minute == 60) {
    minute = 0;
    ++hour;
  }
  // The day's last half second stays on the day.
  if (hour >= 24) {
    hour = 23;
    minute = 59;
    second = 59;
  }
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

}  // namespace vestra
