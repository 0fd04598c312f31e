// How the program ends: the exception that unwinds to main and the statuses it carries, and the
// program's own messages on standard error that tell why, side by side, with the one way they
// are written: "residuo: ", the message, and the system's reason where there is one.
#pragma once

#include <string_view>

namespace console {

// ---- the end and its statuses ---------------------------------------------------------------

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

namespace console::messages {

// ---- the messages on standard error ---------------------------------------------------------

constexpr std::string_view kStandardOutputWriteFailed =
    "scrittura sullo standard output non riuscita";
constexpr std::string_view kTerminalWriteFailed = "scrittura sul terminale non riuscita";
constexpr std::string_view kTerminalUnusable = "terminale non utilizzabile";
constexpr std::string_view kStandardInputNotReadable = "lo standard input non è aperto in lettura";
constexpr std::string_view kStandardInputReadFailed = "lettura dello standard input non riuscita";
constexpr std::string_view kStandardOutputNotWritable =
    "lo standard output non è aperto in scrittura";

// Writes "residuo: <message>", then ": <the text of error>" when error is not 0, and a line feed.
void tell(std::string_view message, int error = 0);

}  // namespace console::messages
