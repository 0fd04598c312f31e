#include "console/console.hpp"

namespace console {

float seconds_since_midnight() {
  return 0.0F;
}  // TODO
void set_clock_source(ClockSource /*source*/) {}  // TODO

}  // namespace console
