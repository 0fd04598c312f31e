// The end of the process by a signal, as if nothing had caught it.
#pragma once

namespace platform {

// Ends the process by `signal_number` at its default action, letting that signal alone
// through where it is blocked; returns only where that action does not end the process, and
// at once where there are no such signals (Windows).
void end_by_signal(int signal_number);

}  // namespace platform
