// What a screen cell shows for a character written to it. Every cell is one column wide on
// every device, so a character that does not take exactly one column of its own (a control,
// a format or bidirectional control, a line or paragraph separator, a combining mark, a wide
// character, an unassigned code point) shows as "?"; printable single-width characters,
// accented letters among them, show as themselves. The text an entry holds is never changed:
// only what its cells show.
#pragma once

namespace console {

constexpr char32_t kUnshowable = U'?';

char32_t cell_character(char32_t character);

}  // namespace console
