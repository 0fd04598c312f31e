// What residuo is told when it starts: the command line, which takes no operands, only --help and
// --version, and the one environment variable it reads, RESIDUO_KERNELS, which forces the
// choice of the chunk kernels.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace command_line {

constexpr int kExitUsage = 2;  // an argument or a RESIDUO_KERNELS value residuo does not know

// Reads the arguments after the program's name. With none it returns nothing: the dialogue
// starts. Otherwise it prints the usage, the version or one line of complaint and returns the
// status the program ends with, before anything touches the terminal.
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
