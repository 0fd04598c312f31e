// What a terminal window smaller than the screen shows instead of it: a short notice with the
// size needed and the size now, itself cut down to fit however small the window is.
#pragma once

#include <string>
#include <vector>

namespace console {

// Whether a window of `rows` × `columns` holds the whole 80 × 25 screen.
bool window_holds_screen(int rows, int columns);

// The notice's lines for a window of `rows` × `columns`: the fullest wording that fits, with no
// more lines than rows and no line longer than the columns (empty for a window with no room).
std::vector<std::string> small_window_notice(int rows, int columns);

}  // namespace console
