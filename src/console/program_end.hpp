// How the program ends: the exception that unwinds to main and the statuses it carries, the one
// place the process ends, and the program's own messages on standard error that tell why, side
// by side, with the one way they are written: "residuo: ", the message, and the system's reason
// where there is one.
#pragma once

#include <string>
#include <string_view>

namespace console {

// ---- the end and its statuses ---------------------------------------------------------------

// Every way the program ends is one of these, thrown where the end is found (the command line,
// the break stop, the end of input, a device whose terminal went away or whose output failed,
// a signal) and carried up to main, which ends the process with it (end_process). Whatever
// the program took over (a terminal, its signals) has been given back on the way, by the
// device that took it, before main sees the end.
struct ProgramEnd {
  int status = 0;
  // A signal whose usual effect is to end the process, which ended the program: the process
  // ends by that signal itself (a shell then shows 128 + its number, or a core dump), 0 none.
  int signal = 0;
};

// The end of the process, in main once nothing of the program is left but the return: by the
// end's signal where it names one, else with the status main returns.
int end_process(const ProgramEnd& end);

// The end for want of memory (std::bad_alloc), once whatever the program took over is given
// back: told on standard error, status kExitOutOfMemory.
ProgramEnd out_of_memory();

constexpr int kExitDeclined = 0;       // the user declined another calculation
constexpr int kExitInputEnded = 1;     // input ended, the terminal went away, or SIGTERM/SIGHUP
constexpr int kExitOutOfMemory = 71;   // no memory left to go on with (EX_OSERR)
constexpr int kExitOutputFailed = 74;  // the transcript or the last screen could not be written,
                                       // or standard input or output was unusable (EX_IOERR)
constexpr int kExitBreak = 130;        // the break stop (Ctrl+C)
constexpr int kExitUsage = 2;          // an argument or a RESIDUO_KERNELS value refused
constexpr int kExitDataError = 65;     // an operand that is no accepted entry, or input cut
                                       // unheard where an entry was full (EX_DATAERR)

}  // namespace console

namespace console::messages {

// ---- the messages on standard error ---------------------------------------------------------

constexpr std::string_view kStandardOutputWriteFailed =
    "scrittura sullo standard output non riuscita";
constexpr std::string_view kTerminalWriteFailed = "scrittura sul terminale non riuscita";
constexpr std::string_view kTerminalUnusable = "terminale non utilizzabile";
constexpr std::string_view kOutOfMemory =
    "memoria esaurita: il programma termina, con quanto della trascrizione ha potuto scrivere";
constexpr std::string_view kStandardInputNotReadable = "lo standard input non è aperto in lettura";
constexpr std::string_view kStandardInputReadFailed = "lettura dello standard input non riuscita";
constexpr std::string_view kStandardOutputNotWritable =
    "lo standard output non è aperto in scrittura";

// A terminal that cannot place the cursor, its terminfo entry's name between the two parts.
constexpr std::string_view kTerminalCannotPlaceCursor = "il terminale \"";
constexpr std::string_view kTerminalCannotPlaceCursorEnd =
    "\" non sa posizionare il cursore; residuo ha bisogno di un terminale a schermo intero o "
    "dell'input da una pipe";

// The command line: an argument it does not know (shown after the first part), --help or
// --version given with more (the option before the part), the wrong number of operands, and an
// operand refused, named (x, q or p) before the part and, but for one too long, shown after it.
constexpr std::string_view kUnknownArgument = "argomento non riconosciuto: ";
constexpr std::string_view kOptionAlone = " va usato da solo, senza altri argomenti";
constexpr std::string_view kSeeHelp = " (residuo --help per l'uso)";
constexpr std::string_view kOperandCount =
    "servono tre numeri o nessuno (uso: residuo [--] x q p; residuo --help per il resto)";
constexpr std::string_view kOperandTooLong = " ha più di 255 caratteri";
constexpr std::string_view kOperandBelowMinimum = " deve essere un numero maggiore di 1: ";
constexpr std::string_view kOperandNotDigits = " deve avere solo cifre decimali: ";

// An input line with more characters than an entry takes, read through a pipe (cut_line):
// "riga <number> dell'input: <count> caratteri oltre i 255 di un numero, non letti", the count
// of one in the singular.
constexpr std::string_view kCutLine = "riga ";
constexpr std::string_view kCutLineOf = " dell'input: ";
constexpr std::string_view kCutLineOne = "1 carattere oltre i 255 di un numero, non letto";
constexpr std::string_view kCutLineMany = " caratteri oltre i 255 di un numero, non letti";
std::string cut_line(long line, long refused);

// RESIDUO_KERNELS: vector where the vector kernels cannot run, and a value it does not know
// (shown between the two parts).
constexpr std::string_view kVectorUnavailable =
    "RESIDUO_KERNELS=vector: i calcoli vettoriali (AVX2 e FMA) non ci sono in questa versione o "
    "su questo processore";
constexpr std::string_view kUnknownKernels = "valore di RESIDUO_KERNELS non riconosciuto: ";
constexpr std::string_view kKernelValues = " (portable o vector)";

// Writes "residuo: <message>", then ": <the text of error>" when error is not 0, and a line feed,
// at once (flushed).
void tell(std::string_view message, int error = 0);

// A text from outside (an argument, a variable's value) as a message may show it on a terminal:
// every control character (C0, DEL, C1, also as raw bytes 0x80 to 0x9F) and every bidirectional
// formatting character becomes "?", so that the text can neither send the terminal a sequence
// nor reorder the line it stands on. Anything else is kept byte for byte.
std::string shown(std::string_view text);

}  // namespace console::messages
