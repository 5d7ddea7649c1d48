#pragma once

namespace vestra {

/// The time of day as the host clock gives it.
struct ClockReading {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Now() = 0;
};

/// The host's local clock.
class SystemClock : public Clock {
 public:
  ClockReading Now() override;
};

}  // namespace vestra
