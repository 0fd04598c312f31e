// Whether a character takes exactly one column of its own, as the C library's wcwidth counts
// it in the built-in C.UTF-8 locale, whatever locale the user has.
#pragma once

namespace platform {

bool takes_one_column(char32_t character);

// Whether `character` is one wide character (wchar_t) that the C library counts one column wide
// in the user's locale (LC_CTYPE as the program has set it).
bool one_wide_character_in_locale(char32_t character);

}  // namespace platform
