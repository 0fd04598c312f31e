// What residuo is told when it starts: the command line (nothing for the dialogue, --help,
// --version, or three numbers x, q and p for one calculation without the dialogue), and the one
// environment variable it reads, RESIDUO_KERNELS, which forces the choice of the chunk kernels.
#pragma once

#include <span>

namespace command_line {

// Reads the arguments after the program's name. With none it returns: the dialogue starts.
// Otherwise it prints the usage, the version, or the residue of x^q mod p for the operands
// x q p (after RESIDUO_KERNELS is applied), or one line of complaint on standard error, and
// ends the program: it throws the ProgramEnd with the status (kExitUsage for the arguments,
// kExitDataError for an operand: console/program_end.hpp); no terminal is touched. Options
// come before the operands; "--" ends them, so that every argument after it is an operand.
void handle(std::span<char* const> arguments);

// What RESIDUO_KERNELS asks for, given whether the vector kernels can run here (this build has
// them and the processor has AVX2 and FMA): unset or empty leaves the automatic choice; "portable"
// forces the portable kernels; "vector" the vector ones where they can run, and is refused where
// they cannot; any other value is refused.
enum class KernelRequest { Automatic, Portable, Vector, Unavailable, Unknown };
KernelRequest kernel_request(const char* value, bool vector_supported);

// Reads RESIDUO_KERNELS and applies it. A refusal is written to standard error as one line and
// ends the program: ProgramEnd{kExitUsage}.
void apply_kernel_choice();

}  // namespace command_line
