// The character width from the table generated from the C library of Linux: Windows has no
// wcwidth, and its wide characters are 16 bits.
#include "platform/character_width.hpp"
#include "platform/one_column_ranges.hpp"

namespace platform {

bool takes_one_column(char32_t character) {
  return in_one_column_ranges(character);
}

// Wide characters are UTF-16 units here, and there is no wcwidth: the table decides.
bool one_wide_character_in_locale(char32_t character) {
  return character <= 0xFFFF && (character < 0xD800 || character > 0xDFFF) &&
         in_one_column_ranges(character);
}

}  // namespace platform
