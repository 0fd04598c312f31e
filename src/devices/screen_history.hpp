// The screen's history: every line that scrolled off the top of the text area, the screen each
// time it was cleared, and the last screen. A pipe gets it line by line as plain text; a
// terminal keeps the most recent lines and writes them to its main screen when the program
// ends, so the user can scroll back through the whole session.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "devices/line_renderer.hpp"

namespace devices {

// The lines a terminal keeps; older ones are dropped first.
constexpr std::size_t kHistoryLines = 10000;

// How many lines of `screen`, from its first, go into the history: down to the last one that
// holds a character. Line 25 counts too: only the break stop writes there, and its texts must
// not be lost.
int history_lines_of(const console::Screen& screen);

// The most recent history lines, in order, at most `capacity` of them. The room is taken once,
// when the history is made, so keeping lines never allocates.
class ScreenHistory {
 public:
  explicit ScreenHistory(std::size_t capacity = kHistoryLines);

  void add_line(const console::ScreenLine& line);
  // The screen's history lines (history_lines_of).
  void add_screen(const console::Screen& screen);

  std::size_t size() const { return lines_.size(); }
  // The line `index` places after the oldest one kept.
  const console::ScreenLine& line(std::size_t index) const;

 private:
  std::size_t capacity_;
  std::vector<console::ScreenLine> lines_;
  std::size_t oldest_ = 0;  // where the oldest line is once the room is full
};

// The history as a terminal's main screen takes it: every line rendered in `style`, each after
// `line_start` (a terminal's erase to the end of the line, where old text may stand) and
// ended with CR LF; or only the `count` lines from the one `first` places after the oldest.
std::string history_text(const ScreenHistory& history, LineStyle style,
                         std::string_view line_start = {}, std::size_t first = 0,
                         std::size_t count = kHistoryLines);

}  // namespace devices
