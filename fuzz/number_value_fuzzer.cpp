// NumberValue and the storing of its value into an integer, on fuzzed texts.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "textio/text.h"

using namespace vestra;
using namespace vestra::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = InputText(data, size);
  const double value = NumberValue(text);
  Require(!std::isnan(value), "a text's value is a number");
  const int16_t stored = ToInteger(value);
  if (value >= 32767.0) Require(stored == 32767, "large values saturate");
  if (value <= -32768.0) Require(stored == -32768, "small values saturate");
  if (std::fabs(value) < 32000.0) {
    Require(std::fabs(stored - value) <= 0.5, "the stored integer is the nearest one");
  }
  // The number ends at the first byte that cannot continue it: such a byte behind the
  // text changes nothing.
  Require(NumberValue(text + "x") == value, "the rest of the text is ignored");
  return 0;
}
