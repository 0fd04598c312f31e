// How the program ends: the exception that unwinds to main, and the statuses it carries.
#pragma once

namespace console {

// Thrown by the console (break stop, end of input) or a device (terminal gone) to end the
// program; main catches it and exits with the status.
struct ProgramEnd {
  int status;
};

constexpr int kExitDeclined = 0;       // the user declined another calculation
constexpr int kExitInputEnded = 1;     // input ended, the terminal went away, or SIGTERM/SIGHUP
constexpr int kExitOutputFailed = 74;  // the transcript or the last screen could not be written,
                                       // or standard input or output was unusable (EX_IOERR)
constexpr int kExitBreak = 130;        // the break stop (Ctrl+C)

}  // namespace console
