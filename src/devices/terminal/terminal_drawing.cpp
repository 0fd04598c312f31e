// The terminal device's drawing: the model's cells in the terminal's colours, only where they
// changed since the last show, the cursor in its place and shape, the notice of a window too
// small, the modes residuo sets, and the repaint after Ctrl+L, a resize or a stop.
#include <curses.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "devices/line_renderer.hpp"
#include "devices/small_window_notice.hpp"
#include "devices/terminal/terminal_device.hpp"

namespace devices {
namespace {

// The notice of a window too small for the screen is yellow, like the dialogue's messages.
constexpr int kNoticeColour = 14;

}  // namespace

short TerminalDevice::colour_pair(int foreground, int background) {
  if (colour_mode_ == ColourMode::None) return 0;
  const int colours = colour_mode_ == ColourMode::Sixteen ? 16 : 8;
  const int fg = ansi_base_colour(foreground) | (colours == 16 ? (foreground & 8) : 0);
  int bg = ansi_base_colour(background);
  int pair = 1 + fg + colours * bg;
  if (pair >= COLOR_PAIRS || pair >= static_cast<int>(pair_ready_.size())) {
    bg = COLOR_BLACK;
    pair = 1 + fg;
  }
  if (!pair_ready_[static_cast<std::size_t>(pair)]) {
    init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    pair_ready_[static_cast<std::size_t>(pair)] = true;
  }
  return static_cast<short>(pair);
}

void TerminalDevice::draw_cell(int line, int column, const console::Cell& cell) {
  attr_t attributes = A_NORMAL;
  if (colour_mode_ == ColourMode::Eight && (cell.foreground & 8) != 0) attributes = A_BOLD;
  const short pair = colour_pair(cell.foreground, cell.background);
  wchar_t text[2] = {shown_in_locale(cell.character), L'\0'};
  cchar_t shown;
  if (setcchar(&shown, text, attributes, pair, nullptr) == ERR) {
    text[0] = L'?';
    setcchar(&shown, text, attributes, pair, nullptr);
  }
  // The terminal's bottom right cell reports ERR (the cursor cannot move past it) but is drawn.
  mvwadd_wch(stdscr, line, column, &shown);
}

void TerminalDevice::show(const console::Screen& screen) {
  if (!active_) return;
  model_ = screen;
  if (!window_large_enough(LINES, COLS)) {
    show_notice();
    return;
  }
  // A window one line short shows lines 1..24, or 2..25 while line 25 holds anything (the
  // break stop's last line) or the cursor stands there.
  int top = 0;
  if (LINES < console::kScreenLines) {
    const console::ScreenLine& bottom = screen.lines[console::kScreenLines - 1];
    const bool bottom_used = screen.line == console::kScreenLines ||
                             std::ranges::any_of(bottom, [](const console::Cell& cell) {
                               return cell.character != U' ';
                             });
    if (bottom_used) top = console::kScreenLines - LINES;
  }
  if (top != top_) {
    top_ = top;
    drawn_valid_ = false;
  }
  if (!drawn_valid_) werase(stdscr);
  if (forget_lines_) {
    forget_lines_ = false;
    forget_shown_lines();
  }

  const int last = std::min(console::kScreenLines, top_ + LINES);
  for (int line = top_; line < last; ++line) {
    const auto& model_line = screen.lines[static_cast<std::size_t>(line)];
    auto& drawn_line = drawn_[static_cast<std::size_t>(line)];
    for (int column = 0; column < console::kScreenColumns; ++column) {
      const console::Cell& cell = model_line[static_cast<std::size_t>(column)];
      console::Cell& drawn = drawn_line[static_cast<std::size_t>(column)];
      if (drawn_valid_ && drawn == cell) continue;
      draw_cell(line - top_, column, cell);
      drawn = cell;
    }
  }
  drawn_valid_ = true;

  // The pending column 81 shows at column 80.
  const int cursor_column =
      screen.column > console::kScreenColumns ? console::kScreenColumns : screen.column;
  wmove(stdscr, screen.line - 1 - top_, cursor_column - 1);
  // The cursor is hidden before the drawing and shown after it, so that it never flits over
  // the screen while it is drawn.
  if (!screen.cursor_visible) curs_set(0);
  wrefresh(stdscr);
  if (screen.cursor_visible) curs_set(1);

  // DECSCUSR-style shapes go out after the refresh, which has emptied ncurses' own buffer, so
  // they arrive in order.
  if (screen.cursor_visible && cursor_shape_set_ != nullptr) {
    send_cursor_shape(screen.cursor_shape == console::CursorShape::Underline ? 4 : 2);
  }
  send_modes();
}

// A window too small for the screen shows only the notice, in the middle, the cursor hidden;
// the dialogue goes on in the model and shows whole again once the window is large enough.
void TerminalDevice::show_notice() {
  drawn_valid_ = false;
  werase(stdscr);
  const std::vector<std::string> lines = small_window_notice(LINES, COLS);
  std::size_t width = 0;
  for (const std::string& line : lines)
    width = std::max(width, line.size());
  // One block in the middle of the window, its lines starting in one column.
  const int top = (LINES - static_cast<int>(lines.size())) / 2;
  const int left = (COLS - static_cast<int>(width)) / 2;
  const attr_t attributes = colour_mode_ == ColourMode::Eight ? A_BOLD : A_NORMAL;
  const short pair = colour_pair(kNoticeColour, console::kBackgroundColour);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    wattr_set(stdscr, attributes, pair, nullptr);
    mvwaddstr(stdscr, top + static_cast<int>(i), left, lines[i].c_str());
  }
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  curs_set(0);
  wrefresh(stdscr);
  send_modes();
}

void TerminalDevice::send_cursor_shape(int shape) {
  if (shape == shape_sent_) return;
  const char* sequence = cursor_shape_set_ != nullptr ? tiparm(cursor_shape_set_, shape) : nullptr;
  if (sequence == nullptr) return;
  write_all(sequence, std::strlen(sequence));
  shape_sent_ = shape;
}

void TerminalDevice::send_modes() {
  if (modes_sent_) return;
  write_text(key_modes_.on + bracketed_paste_.on + cursor_colour_.on);
  modes_sent_ = true;
}

void TerminalDevice::redraw() {
  drawn_valid_ = false;
  if (alternate_screen_) {
    clearok(curscr, TRUE);
  } else {
    forget_shown_lines();
  }
  show(model_);
}

// On a terminal with one screen, what leaves its top goes into the terminal's scrollback, and so
// does a cleared screen on many terminals; the scrollback is to get the session's history once,
// at the end. So ncurses is made to write every line again where it stands, with no scrolling
// and no clearing: it is told it no longer knows what the lines hold.
void TerminalDevice::forget_shown_lines() {
  redrawwin(stdscr);
}

// A paste rings once, at its first refused key, however many more of its keys are refused (a
// long one pasted into a full entry would otherwise ring for every character it holds).
void TerminalDevice::beep() {
  if (!active_) return;
  if (keys_.in_paste()) {
    if (rung_paste_ == keys_.pastes_begun()) return;
    rung_paste_ = keys_.pastes_begun();
  }
  ::beep();
}

}  // namespace devices
