// One screen line as bytes for a stream or a terminal's main screen: its cells up to the last
// one that holds a character, as plain text or with SGR colour sequences, in UTF-8 or in the
// character set of the locale.
#pragma once

#include <climits>
#include <cstddef>
#include <span>

#include "console/screen.hpp"

namespace devices {

// How colours are written: not at all, as the 8 base colours with bold for the bright ones, or
// as all 16 (SGR 90-97 for the bright ones).
enum class LineColours { None, Eight, Sixteen };

// How characters are written: always UTF-8 (a transcript), or as the locale's LC_CTYPE encodes
// them, "?" for what it cannot show in one column (a terminal, like the screen drawn on it).
enum class LineCharset { Utf8, Locale };

struct LineStyle {
  LineColours colours = LineColours::None;
  LineCharset charset = LineCharset::Utf8;
  // With colours, the cells up to this column are written even where they are blank, so that
  // the screen's background runs under the whole line and not only under its text (which
  // shows where the terminal's own background is not the colour black). 0: none.
  int fill_columns = 0;
};

// The longest colour change: ESC [ 0 ; 1 ; 3 n ; 4 n m.
constexpr std::size_t kColourChangeLimit = 12;
// The most bytes one line takes: a colour change and a character for every cell, then the
// reset of the colours.
constexpr std::size_t kRenderedLineLimit =
    std::size_t{console::kScreenColumns} * (kColourChangeLimit + MB_LEN_MAX) + 4;

// Writes the line into `out` without a line end and returns the number of bytes written.
// Blanks after the last character are left out (up to the style's fill_columns with colours);
// with colours, each change of a cell's colours is written before the cell, and the colours are
// reset at the end.
std::size_t render_line(const console::ScreenLine& line, LineStyle style,
                        std::span<char, kRenderedLineLimit> out);

// The cells of `line` from column `first` up to `end` (from 0), as render_line writes them but
// for the blanks, which are all written, and without the reset of the colours at the end: for a
// terminal that gets only what changed of a line. Returns the number of bytes written.
std::size_t render_cells(const console::ScreenLine& line, LineStyle style, int first, int end,
                         std::span<char, kRenderedLineLimit> out);

// One past the last cell of `line` that holds a character (what render_line writes without
// colours); 0 for a blank line.
int text_end(const console::ScreenLine& line);

// The base colour (0-7, as SGR 30-37 and curses number them) of a palette colour, whose order
// swaps blue and red, cyan and brown; the bright half (8-15) shares the base of its dark one.
constexpr int ansi_base_colour(int palette) {
  constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[palette & 7];
}

// The character a cell shows on a terminal in the current locale: itself when the locale shows
// it in one column, else "?".
wchar_t shown_in_locale(char32_t character);

}  // namespace devices
