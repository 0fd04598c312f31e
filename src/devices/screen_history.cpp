// The history of the screen, kept in a fixed room of lines, and its text for a terminal.
#include "devices/screen_history.hpp"

#include <algorithm>
#include <array>
#include <cassert>

namespace devices {

// Kept lines fill a vector up to its capacity, which then works as a ring where each new line
// replaces the oldest. A whole screen goes in line by line, without its blank tail. Reading counts
// from the oldest line, so the text comes out in the order the lines were added.
int history_lines_of(const console::Screen& screen) {
  const auto holds_text = [](const console::ScreenLine& line) {
    return std::any_of(line.begin(), line.end(),
                       [](const console::Cell& cell) { return cell.character != U' '; });
  };
  int last = console::kScreenLines;
  while (last > 0 && !holds_text(screen.lines[static_cast<std::size_t>(last - 1)]))
    --last;
  return last;
}

ScreenHistory::ScreenHistory(std::size_t capacity) : capacity_(capacity) {
  assert(capacity > 0);
  lines_.reserve(capacity);
}

void ScreenHistory::add_line(const console::ScreenLine& line) {
  if (lines_.size() < capacity_) {
    lines_.push_back(line);
    return;
  }
  // With room for 3 lines holding A, B and C, a new line D replaces A and oldest_ moves to 1, so
  // line(0) is then B.
  lines_[oldest_] = line;
  oldest_ = (oldest_ + 1) % capacity_;
}

void ScreenHistory::add_screen(const console::Screen& screen) {
  const int count = history_lines_of(screen);
  for (int line = 0; line < count; ++line)
    add_line(screen.lines[static_cast<std::size_t>(line)]);
}

const console::ScreenLine& ScreenHistory::line(std::size_t index) const {
  assert(index < lines_.size());
  // Until the room is full oldest_ stays 0, and from then on the size equals the capacity, so the
  // modulus suits both.
  return lines_[(oldest_ + index) % lines_.size()];
}

std::string history_text(const ScreenHistory& history, LineStyle style, std::string_view line_start,
                         std::size_t first, std::size_t count) {
  std::string text;
  std::array<char, kRenderedLineLimit> rendered{};
  const std::size_t end = std::min(history.size(), first + count);
  for (std::size_t index = first; index < end; ++index) {
    text += line_start;
    text.append(rendered.data(), render_line(history.line(index), style, rendered));
    text += "\r\n";
  }
  return text;
}

}  // namespace devices
