// The dialogue: banner, the three entries with their checks and retry paths, the calculation
// run with its report, and the repeat question.
#pragma once

#include <string>

#include "bignum/chunk_number.hpp"

namespace dialogue {

// The accepted entries: 1..255 decimal digits each, leading zeros kept as typed.
extern std::string x_entry;
extern std::string q_entry;
extern std::string p_entry;

enum class Number { X, Q, P };

// Runs the dialogue from the banner until the user declines another calculation.
void run_dialogue();
// Asks for one number until its entry is accepted, and stores it in its entry.
void read_number(Number which);
// Reads the answer to the repeat question; true for "s" or "S".
bool ask_again();

// The calculation run and its report: split the entries, compute, show the residue and the
// time, and lead to the repeat question.
void run_calculation();
void print_residue(const bignum::ChunkNumber& residue);
void close_report();

}  // namespace dialogue
