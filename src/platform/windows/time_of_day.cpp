// The local time of day from GetLocalTime, which has milliseconds.
#include <windows.h>

#include "platform/time_of_day.hpp"

namespace platform {

LocalTime local_time_of_day() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTime time;
  time.hours = now.wHour;
  time.minutes = now.wMinute;
  time.seconds = now.wSecond;
  time.hundredths = now.wMilliseconds / 10;
  return time;
}

}  // namespace platform
