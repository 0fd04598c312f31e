// The value of a typed text, as the dialogue checks an entry against its minimum.
#pragma once

#include <optional>
#include <string_view>

namespace console {

// Reads a number from the start of a text (decimal with blanks ignored, "&H"/"&O"/"&" bases,
// "E"/"D" exponents, type marks). Returns no value for an overflow or a type error.
std::optional<double> text_to_number(std::string_view text);

}  // namespace console
