// The terminal device's signals. Every signal whose usual effect would end or stop the program
// is caught while the terminal is in curses mode, so that the terminal is given back first:
// - SIGINT, SIGTERM, SIGHUP and the other asynchronous ones (SIGQUIT, SIGUSR1, SIGALRM, ...)
//   only note that they arrived and wake the key wait through a pipe; the program then ends
//   through main, restores the terminal and leaves the last screen on it. SIGINT, SIGTERM and
//   SIGHUP end it with a status of its own; the others end it with their usual effect, which
//   main gives them once the terminal is back (ProgramEnd::signal). A SIGPIPE that the
//   program's own write to a pipe without a reader raised is no such signal: that write fails
//   instead, as where SIGPIPE is ignored. From the first of them on, the handler
//   itself leaves them all blocked (as hold_off does), so that further ones cost nothing while
//   the main path is busy.
// - The synchronous ones that a fault raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
//   SIGSYS) cannot wait for main: their handler puts the terminal's modes back and writes a
//   sequence prepared in advance, with nothing but calls that are safe in a handler, and the
//   signal then takes its usual effect.
// - SIGTSTP from outside is a stop request, carried out on the main path like Ctrl+Z.
// Signals that were ignored when the program started stay ignored.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace devices::terminal_signals {

// Installs the handlers (before ncurses starts, so that it keeps its hands off these signals:
// it installs its own only for signals still at their default) and makes the wake pipe.
void install();
// Puts back what was there before install and closes the wake pipe. Signals held off stay
// blocked.
void restore();

// The first signal that asked the program to end, 0 while none has.
int end_signal();
// An end that signals ask for and that the program has yet to act on, 0 for none: before the
// end has begun, the one that arrived (end_signal); once it has and they are held off, the
// lowest of those waiting (pending) since.
int requested_end();
// The status the program ends with for `signal_number`: 130 for SIGINT, 1 for SIGTERM and
// SIGHUP, otherwise 128 + the number (what a shell shows for a process that signal killed).
int exit_status_for(int signal_number);
// Whether the program, once it has given the terminal back, ends by `signal_number` at its
// default rather than with a status of its own.
bool ends_by_raising(int signal_number);
// Once the program has begun to end: blocks every terminating signal from here on, so that
// none can cut the end short or change its status; those that still arrive die with the
// process. Idempotent.
void hold_off();

// Whether SIGWINCH, SIGCONT, a SIGTSTP from outside arrived since the last call.
bool take_resize();
bool take_resumed();
bool take_stop_request();
// Whether the program may stop at all: not where SIGTSTP was ignored when it started (no job
// control).
bool may_stop();
// Stops the process (with `whole_group`, its whole process group, as the terminal's Ctrl+Z
// does) by SIGTSTP at its default; returns once the process has been continued, or at once
// where the stop does not apply (an orphaned process group).
void stop(bool whole_group);

// While curses mode is on, a fault restores the terminal on `fd` to `modes` and writes
// `leave` (at most kLeaveCapacity bytes; a longer one is not written) before the signal takes
// its effect. `disarm` ends that, as the terminal is given back the usual way.
constexpr std::size_t kLeaveCapacity = 256;
void arm_fault_restore(int fd, const termios& modes, std::string_view leave);
void disarm_fault_restore();

// Readable once a signal has arrived; -1 when no pipe could be made.
int wake_fd();
// Empties the wake pipe.
void drain_wake();

}  // namespace devices::terminal_signals
