// The clock: the local time of day in seconds to hundredths, rounded to single precision, from
// the system (with its steady clock) or from a source a test puts in its place; and the later
// reading, counted on from the first by the monotonic clock.
#include "console/clock.hpp"

#include <algorithm>
#include <cmath>

#include "platform/time_of_day.hpp"

namespace console {
namespace {

constexpr double kHundredthsPerDay = 24 * 60 * 60 * 100.0;

ClockReading system_reading() {
  const platform::LocalTime local = platform::local_time_of_day();
  ClockReading reading;
  reading.time_of_day.hours = local.hours;
  reading.time_of_day.minutes = local.minutes;
  reading.time_of_day.seconds = std::min(local.seconds, 59);  // a leap second stays in the day
  reading.time_of_day.hundredths = local.hundredths;
  reading.monotonic = std::chrono::steady_clock::now().time_since_epoch();
  return reading;
}

ClockSource clock_source = system_reading;

// The first reading of a calculation, which the later one counts on from: its hundredths since
// midnight and the monotonic clock's time then.
double start_hundredths = 0;
std::chrono::nanoseconds start_monotonic{0};

double hundredths_since_midnight(const TimeOfDay& time) {
  return ((time.hours * 60.0 + time.minutes) * 60.0 + time.seconds) * 100.0 + time.hundredths;
}

// The hundredths since midnight are a whole number, exact in a double; dividing by 100 gives
// the double nearest to the true value, which is never a tie between two floats, so the
// conversion to float rounds the true value to the nearest float.
float in_seconds(double hundredths) {
  return static_cast<float>(hundredths / 100.0);
}

}  // namespace

float seconds_since_midnight() {
  const ClockReading reading = clock_source();
  start_hundredths = hundredths_since_midnight(reading.time_of_day);
  start_monotonic = reading.monotonic;
  return in_seconds(start_hundredths);
}

float later_seconds_since_midnight() {
  const ClockReading reading = clock_source();
  const auto passed = std::chrono::duration_cast<std::chrono::duration<double, std::centi>>(
      std::max(reading.monotonic - start_monotonic, std::chrono::nanoseconds{0}));
  // Whole hundredths, as the time of day counts them.
  const double hundredths =
      std::fmod(start_hundredths + std::floor(passed.count()), kHundredthsPerDay);
  return in_seconds(hundredths);
}

void set_clock_source(ClockSource source) {
  clock_source = source != nullptr ? source : system_reading;
}

}  // namespace console
