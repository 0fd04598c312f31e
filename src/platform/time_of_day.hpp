// The system's local time of day, to hundredths of a second.
#pragma once

namespace platform {

struct LocalTime {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;  // 0 to 60: a leap second may show as 60
  int hundredths = 0;
};

LocalTime local_time_of_day();

}  // namespace platform
