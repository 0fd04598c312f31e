// The dialogue: banner, the three entries with their checks and retry paths, the calculation
// run with its report, and the repeat question.
#pragma once

#include <string>
#include <string_view>

#include "bignum/chunk_number.hpp"

namespace dialogue {

// The accepted entries: 1..255 decimal digits each, leading zeros kept as typed.
extern std::string x_entry;
extern std::string q_entry;
extern std::string p_entry;

enum class Number { X, Q, P };

// What keeps a text from being an accepted entry, in the order the checks look: more characters
// than an entry holds (which the line entry never lets through), a value below 2 (the value
// check, with the console's number reading), a character that is not a decimal digit (the digit
// check).
enum class EntryFault { None, TooLong, ValueBelowMinimum, NotDigits };
EntryFault entry_fault(std::string_view text);

// print_line of the empty text, as the dialogue and the report end their lines: it ends the
// screen line the cursor is on, and so leaves an empty screen line where the cursor stood at a
// line's start.
void end_line();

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

// The same calculation without the screen: the residue of x^q mod p for three accepted entries,
// as its decimal digits without leading zeros. The working arrays are zeroed afterwards, as the
// report zeroes them.
std::string residue_of(std::string_view x, std::string_view q, std::string_view p);

}  // namespace dialogue
