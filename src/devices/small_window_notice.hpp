// What a terminal window too small for the dialogue shows instead of it: a short notice with the
// size needed and the size now, itself cut down to fit however small the window is. The
// dialogue needs the 80 columns and the 24 lines of the text area; line 25 only ever holds the
// last line of the break stop, which a 24-line window shows by moving its view down one line.
#pragma once

#include <string>
#include <vector>

#include "console/screen.hpp"

namespace devices {

// The fewest lines a window may have: those of the text area.
constexpr int kFewestWindowLines = console::kTextLines;

// Whether a window of `rows` × `columns` is large enough for the dialogue: 80 × 24 or more.
bool window_large_enough(int rows, int columns);

// The notice's lines for a window of `rows` × `columns`: the fullest wording that fits, with no
// more lines than rows and no line longer than the columns (empty for a window with no room).
std::vector<std::string> small_window_notice(int rows, int columns);

}  // namespace devices
