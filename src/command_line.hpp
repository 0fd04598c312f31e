// What residuo is told when it starts: the command line (nothing for the dialogue, --help,
// --version, or three numbers x, q and p for one calculation without the dialogue), and the one
// environment variable it reads, RESIDUO_KERNELS, which forces the choice of the chunk kernels.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace command_line {

constexpr int kExitUsage = 2;       // an argument or a RESIDUO_KERNELS value residuo does not know
constexpr int kExitDataError = 65;  // an operand that is no accepted entry (EX_DATAERR)

// Reads the arguments after the program's name. With none it returns nothing: the dialogue
// starts. Otherwise it prints the usage, the version, or the residue of x^q mod p for the
// operands x q p (after RESIDUO_KERNELS is applied), or one line of complaint on standard
// error, and returns the status the program ends with; no terminal is touched. Options come
// before the operands; "--" ends them, so that every argument after it is an operand.
std::optional<int> handle(std::span<char* const> arguments);

// What RESIDUO_KERNELS asks for, given whether the vector kernels can run here (this build has
// them and the processor has AVX2 and FMA): unset or empty leaves the automatic choice; "portable"
// forces the portable kernels; "vector" the vector ones where they can run, and is refused where
// they cannot; any other value is refused.
enum class KernelRequest { Automatic, Portable, Vector, Unavailable, Unknown };
KernelRequest kernel_request(const char* value, bool vector_supported);

// Reads RESIDUO_KERNELS and applies it. Returns nothing when the program may go on; after a
// refusal, written to standard error as one line, the status it ends with (kExitUsage).
std::optional<int> apply_kernel_choice();

}  // namespace command_line
