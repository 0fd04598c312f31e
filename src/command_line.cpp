// The command line: the usage in the words of the system it runs on, the options, the operands
// checked as the dialogue checks its entries and their residue, and RESIDUO_KERNELS; every
// outcome but the dialogue's start ends the program with a ProgramEnd.
#include "command_line.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bignum/kernels.hpp"
#include "console/program_end.hpp"
#include "dialogue/dialogue.hpp"
#include "platform/byte_streams.hpp"

namespace command_line {
namespace {

// The usage, in the words of the system it runs on: a terminal and its signals elsewhere, the
// console on Windows.
constexpr std::string_view kUsageStart =
    "uso: residuo [--help | --version]\n"
    "     residuo [--] X Q P\n\n";

#ifdef _WIN32
constexpr std::string_view kUsageScreen =
    R"(Calcola il residuo di x^q (mod p) per interi x, q e p di almeno 2 e di al piu'
255 cifre decimali. In una console di almeno 80x24 chiede i tre numeri,
controlla ciascuno, mostra il residuo, il numero delle sue cifre e i secondi
del calcolo, poi chiede se farne un altro ("S" e Invio) o uscire (Invio).
All'uscita l'intera sessione resta nella console.

)";
#else
constexpr std::string_view kUsageScreen =
    R"(Calcola il residuo di x^q (mod p) per interi x, q e p di almeno 2 e di al piu'
255 cifre decimali. Su un terminale di almeno 80x24 chiede i tre numeri,
controlla ciascuno, mostra il residuo, il numero delle sue cifre e i secondi
del calcolo, poi chiede se farne un altro ("S" e Invio) o uscire (Invio).
All'uscita l'intera sessione resta nella cronologia del terminale.

)";
#endif

constexpr std::string_view kUsageKeys = R"(Tasti durante l'inserimento di un numero:
  Invio                conferma il numero
  Backspace, Canc      cancellano il carattere prima del cursore, o sotto
  frecce, Home, Fine   spostano il cursore; Ctrl+frecce di parola in parola
  Ins                  passa dalla sovrascrittura all'inserimento e viceversa
  Esc                  cancella tutto il numero
  Ctrl+L               ridisegna lo schermo
  Ctrl+C               termina il programma
  Ctrl+D               su un numero vuoto: fine dell'input, come in una pipe

)";

#ifdef _WIN32
constexpr std::string_view kUsageStreams =
    R"(Se lo standard input non e' una console, legge i tasti dallo standard input e
scrive sullo standard output la storia dello schermo, come testo semplice:
  residuo < numeri.txt      (x, q e p uno per riga, poi una riga vuota)
Se lo e' ma lo standard output non lo e' (residuo > file, residuo | more),
il dialogo si svolge nella console e la storia va sullo standard output: in un
file man mano, in una pipe alla fine.

)";
#else
constexpr std::string_view kUsageStreams =
    R"(Se lo standard input non e' un terminale, legge i tasti dallo standard input e
scrive sullo standard output la storia dello schermo, come testo semplice:
  printf '5\n3\n13\n\n' | residuo
Se lo e' ma lo standard output non lo e' (residuo > file, residuo | tee log),
il dialogo si svolge sul terminale e la storia va sullo standard output: in un
file man mano, in una pipe solo quando il terminale viene restituito (alla fine
e a Ctrl+Z).

)";
#endif

constexpr std::string_view kUsageOneShot =
    R"(Con tre numeri X Q P non c'e' dialogo: scrive sullo standard output solo il
residuo di X^Q (mod P), su una riga di cifre. Ogni numero e' controllato come
nel dialogo (solo cifre decimali, al piu' 255, almeno 2):
  residuo 3 1000 340282366920938463463374607431768211507

)";

constexpr std::string_view kUsageKernels =
    R"(RESIDUO_KERNELS=portable (o vector) nell'ambiente impone i calcoli portabili
(o quelli vettoriali, AVX2 e FMA, dove ci sono); senza, la scelta e' automatica.

)";

#ifdef _WIN32
constexpr std::string_view kUsageEnd =
    R"(Stato di uscita: 0 nessun altro calcolo, o il residuo scritto; 1 input finito
(anche Ctrl+D) o console chiusa; 2 argomenti o RESIDUO_KERNELS non validi;
65 un numero X Q P non valido, o una riga troppo lunga nell'input; 71 memoria
esaurita; 74 uscita non scrivibile o input non leggibile; 130 Ctrl+C o
Ctrl+Interr.

Il manuale completo: README.txt, accanto a residuo.exe
)";
#else
constexpr std::string_view kUsageEnd =
    R"(Stato di uscita: 0 nessun altro calcolo, o il residuo scritto; 1 input finito
(anche Ctrl+D), terminale chiuso o non adatto, SIGTERM o SIGHUP; 2 argomenti o
RESIDUO_KERNELS non validi; 65 un numero X Q P non valido, o una riga troppo
lunga nell'input; 71 memoria esaurita; 74 uscita non scrivibile o input non
leggibile; 130 Ctrl+C; 128+n per un altro segnale n, dopo aver rimesso a posto
il terminale.

Il manuale completo: man residuo
)";
#endif

std::string usage() {
  std::string text;
  for (const std::string_view part : {kUsageStart, kUsageScreen, kUsageKeys, kUsageStreams,
                                      kUsageOneShot, kUsageKernels, kUsageEnd})
    text += part;
  return text;
}

// Ends the program with `status`.
[[noreturn]] void end_with(int status) {
  throw console::ProgramEnd{status};
}

// Writes the text to standard output and ends the program; a text that does not get there is
// an output failure, told on standard error unless the reader simply went away.
[[noreturn]] void print(std::string_view text) {
  const platform::BrokenPipeFails broken_pipe_fails;
  constexpr int kStandardOutput = 1;
  const int error = platform::write_all(kStandardOutput, text.data(), text.size());
  if (error == 0) end_with(console::kExitDeclined);
  if (error != EPIPE) console::messages::tell(console::messages::kStandardOutputWriteFailed, error);
  end_with(console::kExitOutputFailed);
}

constexpr std::array<std::string_view, 3> kOperandNames = {"x", "q", "p"};

// The refusal of an operand, or nothing for one the dialogue would accept as an entry.
std::optional<std::string> operand_refusal(std::string_view name, std::string_view operand) {
  using console::messages::shown;
  std::string message(name);
  switch (dialogue::entry_fault(operand)) {
    case dialogue::EntryFault::None:
      return std::nullopt;
    case dialogue::EntryFault::TooLong:
      return message + std::string(console::messages::kOperandTooLong);
    case dialogue::EntryFault::ValueBelowMinimum:
      return message + std::string(console::messages::kOperandBelowMinimum) + shown(operand);
    case dialogue::EntryFault::NotDigits:
      break;
  }
  return message + std::string(console::messages::kOperandNotDigits) + shown(operand);
}

// One calculation: the operands checked as the dialogue checks its entries, then the residue
// alone on standard output, as one line of digits.
[[noreturn]] void calculate(std::span<const std::string_view> operands) {
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (const auto refusal = operand_refusal(kOperandNames[i], operands[i])) {
      console::messages::tell(*refusal);
      end_with(console::kExitDataError);
    }
  }
  apply_kernel_choice();
  print(dialogue::residue_of(operands[0], operands[1], operands[2]) + "\n");
}

[[noreturn]] void refuse_argument(std::string_view argument) {
  console::messages::tell(std::string(console::messages::kUnknownArgument) +
                          console::messages::shown(argument) +
                          std::string(console::messages::kSeeHelp));
  end_with(console::kExitUsage);
}

// --help or --version with other arguments, wherever they stand: the option is named, not
// what came with it, which may be a perfectly good operand.
[[noreturn]] void refuse_company(std::string_view option) {
  console::messages::tell(std::string(option) + std::string(console::messages::kOptionAlone) +
                          std::string(console::messages::kSeeHelp));
  end_with(console::kExitUsage);
}

}  // namespace

void handle(std::span<char* const> arguments) {
  if (arguments.empty()) return;
  // The options come first, up to "--"; everything else is an operand.
  std::vector<std::string_view> options;
  std::vector<std::string_view> operands;
  bool options_ended = false;
  for (const std::string_view argument : arguments) {
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      options.push_back(argument);
    } else {
      operands.push_back(argument);
    }
  }
  for (const std::string_view option : options) {
    if (option != "--help" && option != "--version") refuse_argument(option);
  }
  if (!options.empty()) {
    // --help and --version stand alone.
    if (options.size() > 1 || !operands.empty()) refuse_company(options.front());
    if (options.front() == "--help") print(usage());
    print(std::string("residuo ") + RESIDUO_VERSION + "\n");
  }
  if (operands.size() != kOperandNames.size()) {
    console::messages::tell(console::messages::kOperandCount);
    end_with(console::kExitUsage);
  }
  calculate(operands);
}

KernelRequest kernel_request(const char* value, bool vector_supported) {
  const std::string_view text = value != nullptr ? value : "";
  if (text.empty()) return KernelRequest::Automatic;
  if (text == "portable") return KernelRequest::Portable;
  if (text == "vector")
    return vector_supported ? KernelRequest::Vector : KernelRequest::Unavailable;
  return KernelRequest::Unknown;
}

void apply_kernel_choice() {
  const char* value = std::getenv("RESIDUO_KERNELS");
  switch (kernel_request(value, bignum::vector_kernels_supported())) {
    case KernelRequest::Automatic:
      return;
    case KernelRequest::Portable:
      bignum::use_kernels(bignum::Kernels::Portable);
      return;
    case KernelRequest::Vector:
      bignum::use_kernels(bignum::Kernels::Vector);
      return;
    case KernelRequest::Unavailable:
      console::messages::tell(console::messages::kVectorUnavailable);
      end_with(console::kExitUsage);
    case KernelRequest::Unknown:
      break;
  }
  console::messages::tell(std::string(console::messages::kUnknownKernels) +
                          console::messages::shown(value) +
                          std::string(console::messages::kKernelValues));
  end_with(console::kExitUsage);
}

}  // namespace command_line
