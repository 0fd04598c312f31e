// The program's own messages on standard error, side by side, and the one way they are written:
// "residuo: ", the message, and the system's reason where there is one.
#pragma once

#include <string_view>

namespace console::messages {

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
