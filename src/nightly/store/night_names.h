#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"

namespace vestra {

/// value in decimal, with zeros in front up to width digits.
std::string Digits(int value, int width);

/// 20261223-043000: names made from it sort by time.
std::string StampOf(const ClockReading& now);

/// 2026-12-23 04:30:00, for the report.
std::string ShownTime(const ClockReading& now);

bool StartsWith(std::string_view text, std::string_view prefix);

/// stamp, a dash and a number one above every number that follows "stamp-" in names,
/// so that a name once given is never given again, even after its file went, and names
/// sort in the order they were given.
std::string NextNumbered(const std::vector<std::string>& names, const std::string& stamp);

}  // namespace vestra
