// The command line: residuo takes no operands, only --help and --version.
#pragma once

#include <optional>
#include <span>

namespace command_line {

constexpr int kExitUsage = 2;  // an argument residuo does not know

// Reads the arguments after the program's name. With none it returns nothing: the dialogue
// starts. Otherwise it prints the usage, the version or one line of complaint and returns the
// status the program ends with, before anything touches the terminal.
std::optional<int> handle(std::span<char* const> arguments);

}  // namespace command_line
