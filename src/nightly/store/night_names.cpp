#include "nightly/store/night_names.h"

#include <algorithm>
#include <cstdlib>

namespace vestra {

std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  }
  return text;
}

std::string StampOf(const ClockReading& now) {
  return Digits(now.year, 4) + Digits(now.month, 2) + Digits(now.day, 2) + "-" +
         Digits(now.hour, 2) + Digits(now.minute, 2) + Digits(now.second, 2);
}

std::string ShownTime(const ClockReading& now) {
  return Digits(now.year, 4) + "-" + Digits(now.month, 2) + "-" + Digits(now.day, 2) + " " +
         Digits(now.hour, 2) + ":" + Digits(now.minute, 2) + ":" + Digits(now.second, 2);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string NextNumbered(const std::vector<std::string>& names, const std::string& stamp) {
  int last = 0;
  for (const std::string& name : names) {
    if (!StartsWith(name, stamp + "-")) continue;
    last = std::max(last, std::atoi(name.c_str() + stamp.size() + 1));
  }
  return stamp + "-" + Digits(last + 1, 2);
}

}  // namespace vestra
