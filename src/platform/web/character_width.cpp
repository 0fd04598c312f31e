// The character width for WebAssembly from the table generated from the C library of Linux:
// the C library of the WebAssembly build (musl) counts many characters otherwise than glibc
// (the line and paragraph separators, unassigned code points), and the page must show the
// cells the terminal program shows.
#include "platform/character_width.hpp"
#include "platform/one_column_ranges.hpp"

namespace platform {

bool takes_one_column(char32_t character) {
  return in_one_column_ranges(character);
}

// Wide characters are 32 bits here, and a page has no locale of its own: the table decides.
bool one_wide_character_in_locale(char32_t character) {
  return in_one_column_ranges(character);
}

}  // namespace platform
