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

// The command line: an argument it does not know (shown after the first part), the wrong number
// of operands, and an operand refused, named (x, q or p) before the part and, but for one too
// long, shown after it.
constexpr std::string_view kUnknownArgument = "argomento non riconosciuto: ";
constexpr std::string_view kSeeHelp = " (residuo --help per l'uso)";
constexpr std::string_view kOperandCount =
    "servono tre numeri o nessuno (uso: residuo [--] x q p; residuo --help per il resto)";
constexpr std::string_view kOperandTooLong = " ha più di 255 caratteri";
constexpr std::string_view kOperandBelowMinimum = " deve essere un numero maggiore di 1: ";
constexpr std::string_view kOperandNotDigits = " deve avere solo cifre decimali: ";

// RESIDUO_KERNELS: vector where the vector kernels cannot run, and a value it does not know
// (shown between the two parts).
constexpr std::string_view kVectorUnavailable =
    "RESIDUO_KERNELS=vector: i calcoli vettoriali (AVX2 e FMA) non ci sono in questa versione o "
    "su questo processore";
constexpr std::string_view kUnknownKernels = "valore di RESIDUO_KERNELS non riconosciuto: ";
constexpr std::string_view kKernelValues = " (portable o vector)";

// Writes "residuo: <message>", then ": <the text of error>" when error is not 0, and a line feed.
void tell(std::string_view message, int error = 0);

// A text from outside (an argument, a variable's value) as a message may show it on a terminal:
// every control character (C0, DEL, C1, also as raw bytes 0x80 to 0x9F) and every bidirectional
// formatting character becomes "?", so that the text can neither send the terminal a sequence
// nor reorder the line it stands on. Anything else is kept byte for byte.
std::string shown(std::string_view text);

}  // namespace console::messages
