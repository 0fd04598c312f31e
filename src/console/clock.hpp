// The clock the report times a calculation with: two readings of the time of day, the second
// counted on from the first by a monotonic clock.
#pragma once

#include <chrono>

namespace console {

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

// What a clock source gives at once: the local time of day, and the time a monotonic clock has
// counted since some fixed point, which no change of the system's clock moves.
struct ClockReading {
  TimeOfDay time_of_day;
  std::chrono::nanoseconds monotonic{0};
};
using ClockSource = ClockReading (*)();

// The local time of day in seconds, to hundredths, rounded to single precision: the reading a
// calculation starts from.
float seconds_since_midnight();
// The reading a calculation ends with: the time of day of the last seconds_since_midnight plus
// the whole hundredths the monotonic clock has counted since, from 0 again past midnight,
// rounded to single precision. The difference of the two readings is then the time that
// passed, whatever the system's clock did meanwhile (summer time ending, a leap second, a
// clock set by hand or by NTP).
float later_seconds_since_midnight();
// Replaces the clock (tests); nullptr restores the system clock.
void set_clock_source(ClockSource source);

}  // namespace console
