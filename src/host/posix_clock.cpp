/*
 * Takes one realtime reading and derives the local date, time and hundredths from it, so they all
 * belong to the same instant.
 */
#include <time.h>

#include "host/clock.h"

namespace vestra {

ClockReading SystemClock::Now() {
  timespec clock_time{};
  clock_gettime(CLOCK_REALTIME, &clock_time);
  tm local{};
  localtime_r(&clock_time.tv_sec, &local);
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec;
  // The division truncates: 999,999,999 ns gives 99, never 100.
  reading.hundredths = static_cast<int>(clock_time.tv_nsec / 10'000'000);
  return reading;
}

}  // namespace vestra
