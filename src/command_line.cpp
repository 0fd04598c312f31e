#include "command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bignum/kernels.hpp"
#include "console/program_end.hpp"

namespace command_line {
namespace {

// The usage, in the words of the system it runs on: a terminal and its signals elsewhere, the
// console on Windows.
constexpr std::string_view kUsageStart = "uso: residuo [--help | --version]\n\n";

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
il dialogo si svolge nella console e la storia va sullo standard output alla
fine.

)";
#else
constexpr std::string_view kUsageStreams =
    R"(Se lo standard input non e' un terminale, legge i tasti dallo standard input e
scrive sullo standard output la storia dello schermo, come testo semplice:
  printf '5\n3\n13\n\n' | residuo
Se lo e' ma lo standard output non lo e' (residuo > file, residuo | tee log),
il dialogo si svolge sul terminale e la storia va sullo standard output solo
quando il terminale viene restituito (alla fine e a Ctrl+Z).

)";
#endif

constexpr std::string_view kUsageKernels =
    R"(RESIDUO_KERNELS=portable (o vector) nell'ambiente impone i calcoli portabili
(o quelli vettoriali, AVX2 e FMA, dove ci sono); senza, la scelta e' automatica.

)";

#ifdef _WIN32
constexpr std::string_view kUsageEnd =
    R"(Stato di uscita: 0 nessun altro calcolo; 1 input finito (anche Ctrl+D) o
console chiusa; 2 argomenti o RESIDUO_KERNELS non validi; 74 uscita non
scrivibile o input non leggibile; 130 Ctrl+C o Ctrl+Interr.

Il manuale completo: README.txt, accanto a residuo.exe
)";
#else
constexpr std::string_view kUsageEnd =
    R"(Stato di uscita: 0 nessun altro calcolo; 1 input finito (anche Ctrl+D),
terminale chiuso o non adatto, SIGTERM o SIGHUP; 2 argomenti o RESIDUO_KERNELS
non validi; 74 uscita non scrivibile o input non leggibile; 130 Ctrl+C; 128+n
per un altro segnale n, dopo aver rimesso a posto il terminale.

Il manuale completo: man residuo
)";
#endif

std::string usage() {
  std::string text;
  for (const std::string_view part :
       {kUsageStart, kUsageScreen, kUsageKeys, kUsageStreams, kUsageKernels, kUsageEnd})
    text += part;
  return text;
}

// The refusals of RESIDUO_KERNELS.
constexpr std::string_view kVectorUnavailable =
    "RESIDUO_KERNELS=vector: i calcoli vettoriali (AVX2 e FMA) non ci sono in questa versione o "
    "su questo processore";
constexpr std::string_view kUnknownKernels = "valore di RESIDUO_KERNELS non riconosciuto: ";
constexpr std::string_view kKernelValues = " (portable o vector)";

// An argument (or a variable's value) as it may be shown on a terminal: control bytes become "?",
// so that what the user typed cannot send the terminal escape sequences.
std::string shown(std::string_view argument) {
  std::string text(argument);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

// Writes the text to standard output; a text that does not get there is an output failure.
int print(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return console::kExitDeclined;
  console::messages::tell(console::messages::kStandardOutputWriteFailed);
  return console::kExitOutputFailed;
}

}  // namespace

std::optional<int> handle(std::span<char* const> arguments) {
  if (arguments.empty()) return std::nullopt;
  const std::string_view first = arguments.front();
  if (arguments.size() == 1 && first == "--help") return print(usage());
  if (arguments.size() == 1 && first == "--version") {
    return print(std::string("residuo ") + RESIDUO_VERSION + "\n");
  }
  const std::string_view unknown = first == "--help" || first == "--version" ? arguments[1] : first;
  (void)std::fprintf(stderr, "residuo: argomento non riconosciuto: %s (residuo --help per l'uso)\n",
                     shown(unknown).c_str());
  return kExitUsage;
}

KernelRequest kernel_request(const char* value, bool vector_supported) {
  const std::string_view text = value != nullptr ? value : "";
  if (text.empty()) return KernelRequest::Automatic;
  if (text == "portable") return KernelRequest::Portable;
  if (text == "vector")
    return vector_supported ? KernelRequest::Vector : KernelRequest::Unavailable;
  return KernelRequest::Unknown;
}

std::optional<int> apply_kernel_choice() {
  const char* value = std::getenv("RESIDUO_KERNELS");
  switch (kernel_request(value, bignum::vector_kernels_supported())) {
    case KernelRequest::Automatic:
      return std::nullopt;
    case KernelRequest::Portable:
      bignum::use_kernels(bignum::Kernels::Portable);
      return std::nullopt;
    case KernelRequest::Vector:
      bignum::use_kernels(bignum::Kernels::Vector);
      return std::nullopt;
    case KernelRequest::Unavailable:
      console::messages::tell(kVectorUnavailable);
      return kExitUsage;
    case KernelRequest::Unknown:
      break;
  }
  console::messages::tell(std::string(kUnknownKernels) + shown(value) + std::string(kKernelValues));
  return kExitUsage;
}

}  // namespace command_line
