// The one number format of the screen.
#pragma once

#include <string>

namespace console {

constexpr int kSignificantDigits = 16;

// A sign character ("-" or blank) and the value rounded to 16 significant digits, in fixed
// notation or with a "D" exponent; no trailing blank.
std::string number_to_text(double value);

}  // namespace console
