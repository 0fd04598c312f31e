// The console's control events, noted by a handler that the system runs on a thread of its
// own: Ctrl+C and Ctrl+Break (the break stop), and the window closing, a log-off or a shutdown
// (the end of the session). The device waits on the wake event with the console input.
#pragma once

#include <windows.h>

namespace devices::console_control {

void install();
void remove();

// Signalled when an event is noted.
HANDLE wake_event();
// Whether Ctrl+C or Ctrl+Break came since the last call.
bool take_break();
// Whether the console is going away: the program must end now.
bool closing();

}  // namespace devices::console_control
