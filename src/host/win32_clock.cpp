#include <windows.h>

#include "host/clock.h"

namespace vestra {

ClockReading SystemClock::Now() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  ClockReading reading;
  reading.year = local.wYear;
  reading.month = local.wMonth;
  reading.day = local.wDay;
  reading.hour = local.wHour;
  reading.minute = local.wMinute;
  reading.second = local.wSecond;
  reading.hundredths = local.wMilliseconds / 10;
  return reading;
}

}  // namespace vestra
