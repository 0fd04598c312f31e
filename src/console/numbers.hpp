// The screen's numbers: the one number format the screen writes them in, and the one reading of
// a number from a typed text, with which the dialogue checks an entry against its minimum.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// ---- number text ----------------------------------------------------------------------------

constexpr int kSignificantDigits = 16;

// A sign character ("-" or blank) and the value rounded to 16 significant digits, in fixed
// notation or with a "D" exponent; no trailing blank.
std::string number_to_text(double value);

// ---- number reading -------------------------------------------------------------------------

// Reads a number from the start of a text (decimal with blanks ignored, "&H"/"&O"/"&" bases,
// "E"/"D" exponents, type marks). Returns no value for an overflow or a type error.
std::optional<double> text_to_number(std::string_view text);

}  // namespace console
