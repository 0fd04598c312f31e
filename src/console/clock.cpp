// The clock: the local time of day in seconds to hundredths, rounded to single precision, from
// the system or from a source a test puts in its place.
#include <algorithm>

#include "console/clock.hpp"
#include "platform/time_of_day.hpp"

namespace console {
namespace {

TimeOfDay system_time_of_day() {
  const platform::LocalTime local = platform::local_time_of_day();
  TimeOfDay time;
  time.hours = local.hours;
  time.minutes = local.minutes;
  time.seconds = std::min(local.seconds, 59);  // a leap second must not pass 86399.99
  time.hundredths = local.hundredths;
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
