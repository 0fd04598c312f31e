// The terminal device's signals. Their handlers only note what arrived and wake the key wait
// through a pipe, so that every end (SIGINT, SIGTERM, hangup) goes back through main and leaves
// the terminal restored.
#pragma once

namespace console::terminal_signals {

// Installs the handlers (before ncurses starts, so that it keeps its hands off these signals;
// it installs its own only for signals still at their default) and makes the wake pipe.
void install();
// Puts back what was there before install and closes the wake pipe.
void restore();

// The terminating signal that arrived (SIGINT, SIGTERM or SIGHUP), 0 while none has.
int end_signal();
// The status the program ends with for `signal_number`.
int exit_status_for(int signal_number);
// Whether SIGWINCH, SIGCONT arrived since the last call.
bool take_resize();
bool take_resumed();

// Readable once a signal has arrived; -1 when no pipe could be made.
int wake_fd();
// Empties the wake pipe.
void drain_wake();

}  // namespace console::terminal_signals
