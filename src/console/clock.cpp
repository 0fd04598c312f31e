// The clock: the local time of day in seconds to hundredths, rounded to single precision, from
// the system or from a source a test puts in its place.
#include <algorithm>
#include <ctime>

#include "console/clock.hpp"

namespace console {
namespace {

TimeOfDay system_time_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  TimeOfDay time;
  time.hours = local.tm_hour;
  time.minutes = local.tm_min;
  time.seconds = std::min(local.tm_sec, 59);  // a leap second must not pass 86399.99
  time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return time;
}

ClockSource clock_source = system_time_of_day;

}  // namespace

float seconds_since_midnight() {
  const TimeOfDay time = clock_source();
  // The hundredths since midnight are a whole number, exact in a double; dividing by 100 gives
  // the double nearest to the true value, which is never a tie between two floats, so the
  // conversion to float rounds the true value to the nearest float.
  const double hundredths =
      ((time.hours * 60.0 + time.minutes) * 60.0 + time.seconds) * 100.0 + time.hundredths;
  return static_cast<float>(hundredths / 100.0);
}

void set_clock_source(ClockSource source) {
  clock_source = source != nullptr ? source : system_time_of_day;
}

}  // namespace console
