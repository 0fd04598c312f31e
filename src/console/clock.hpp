// The clock the report times a calculation with.
#pragma once

namespace console {

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};
using ClockSource = TimeOfDay (*)();

// The local time of day in seconds, to hundredths, rounded to single precision.
float seconds_since_midnight();
// Replaces the clock (tests); nullptr restores the system clock.
void set_clock_source(ClockSource source);

}  // namespace console
