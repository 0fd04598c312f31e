// The terminal device: ncurses (wide-character build) shows the 80 × 25 model cell by cell;
// the keys are the terminal's own bytes, read in raw mode and decoded like a pipe's, so neither
// terminfo nor the locale decides them. Signals only set flags and wake the key wait through a
// pipe (terminal_signals), so every end (normal, break stop, a signal, hangup) goes back through
// main and leaves the terminal restored with the session on it, the last screen at its end.
#include "devices/terminal/terminal_device.hpp"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <string>
#include <vector>

#include "devices/line_renderer.hpp"
#include "devices/terminal/small_window_notice.hpp"
#include "devices/terminal/terminal_signals.hpp"

namespace devices {
namespace {

// ---- colours --------------------------------------------------------------------------------

// The notice of a window too small for the screen is yellow, like the dialogue's messages.
constexpr int kNoticeColour = 14;

// The terminal's usable capability string, or null.
const char* capability(const char* name) {
  char* value = tigetstr(name);
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  if (value == nullptr ||
      value == reinterpret_cast<char*>(-1) ||  // NOLINT(performance-no-int-to-ptr)
      *value == '\0')
    return nullptr;
  return value;
}

// NO_COLOR set and not empty asks for no colours at all.
bool colours_declined() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// A capability without its padding ("$<50>"), which only slow serial lines ever needed.
std::string without_padding(const char* sequence) {
  std::string text;
  for (const char* c = sequence; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = std::strchr(c, '>');
      if (end != nullptr) {
        c = end;
        continue;
      }
    }
    text += *c;
  }
  return text;
}

// A file stream for ncurses over its own copy of `fd`.
std::FILE* stream_on(int fd, const char* mode) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = copy >= 0 ? fdopen(copy, mode) : nullptr;
  if (stream == nullptr && copy >= 0) close(copy);
  return stream;
}

// ---- keys -----------------------------------------------------------------------------------

// How long the rest of a key may take to arrive after its first bytes (a lone Esc is known only
// when nothing follows it). Long enough for a slow or jittery remote link, short enough that
// Esc does not feel late.
constexpr std::chrono::milliseconds kDefaultEscapeDelay{100};

// ESCDELAY, in milliseconds as ncurses reads it; the default where it is unset or no number.
std::chrono::milliseconds escape_delay_from_environment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscapeDelay;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value < 0 || value > INT_MAX) return kDefaultEscapeDelay;
  return std::chrono::milliseconds(value);
}

}  // namespace

// ---- start and end --------------------------------------------------------------------------

TerminalDevice::TerminalDevice(int input_fd, int output_fd, const std::string& entry)
    : input_fd_(input_fd), output_fd_(output_fd), escape_delay_(escape_delay_from_environment()) {
  // Only the character type: numbers must keep their "." whatever the user's locale.
  (void)std::setlocale(LC_CTYPE, "");
  terminal_signals::install();
  const bool have_modes = tcgetattr(output_fd_, &shell_modes_) == 0;

  // The window's real size counts, never LINES or COLUMNS.
  use_env(FALSE);
  use_tioctl(TRUE);
  std::FILE* output = stream_on(output_fd, "w");
  std::FILE* input = stream_on(input_fd, "r");
  SCREEN* terminal =
      output != nullptr && input != nullptr ? newterm(entry.c_str(), output, input) : nullptr;
  if (terminal == nullptr) {
    terminal_signals::restore();
    (void)std::fputs("residuo: terminale non utilizzabile\n", stderr);
    std::exit(console::kExitInputEnded);
  }
  set_term(terminal);
  active_ = true;
  // ncurses only sets the terminal's modes and draws: the device reads the keys' bytes itself
  // (raw: Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q arrive as bytes), and ncurses must not look at the
  // input to cut its refreshes short.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);
  curs_set(0);

  if (has_colors() && !colours_declined()) {
    start_color();
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      colour_mode_ = ColourMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS > 8) {
      colour_mode_ = ColourMode::Eight;
    }
  }
  cchar_t background;
  const wchar_t blank[2] = {L' ', L'\0'};
  setcchar(&background, blank, A_NORMAL,
           colour_pair(console::kStartColour, console::kBackgroundColour), nullptr);
  wbkgrndset(stdscr, &background);

  cursor_shape_set_ = capability("Ss");
  alternate_screen_ = capability("smcup") != nullptr;
  const char* cursor_address = capability("cup");
  const char* erase_line = capability("el");
  if (!alternate_screen_ && cursor_address != nullptr && erase_line != nullptr) {
    const char* home = tiparm(cursor_address, 0, 0);
    if (home != nullptr) {
      home_ = without_padding(home);
      erase_line_ = without_padding(erase_line);
    }
  }
  if (have_modes) prepare_fault_restore();

  werase(stdscr);
}

// What endwin would send, in the terminal's own terms, for the fault handler to write: normal
// attributes, the cursor shown in its own shape, back to the main screen.
void TerminalDevice::prepare_fault_restore() {
  std::string leave;
  for (const char* name : {"sgr0", "cnorm"}) {
    if (const char* sequence = capability(name)) leave += sequence;
  }
  if (const char* sequence = cursor_shape_default()) leave += sequence;
  const char* exit_alternate = capability("rmcup");
  leave += exit_alternate != nullptr ? exit_alternate : "\r\n";
  fault_leave_ = leave;
  terminal_signals::arm_fault_restore(output_fd_, shell_modes_, fault_leave_);
}

// The sequence that gives the cursor the terminal's default shape, DECSCUSR 0 through Ss; null
// where there is no Ss, and so no shape was ever changed. Se is not it: xterm's asks for a
// steady block, whatever shape the user had.
const char* TerminalDevice::cursor_shape_default() const {
  return cursor_shape_set_ != nullptr ? tiparm(cursor_shape_set_, 0) : nullptr;
}

TerminalDevice::~TerminalDevice() {
  terminal_signals::hold_off();
  restore_terminal();
  terminal_signals::restore();
  // A signal whose usual effect is to end the process ended the program: with the terminal
  // given back, it has that effect now (a shell shows 128 + its number, or a core dump).
  if (ending_signal_ != 0 && terminal_signals::ends_by_raising(ending_signal_)) {
    terminal_signals::raise_at_default(ending_signal_);
  }
}

void TerminalDevice::restore_terminal() {
  if (!active_) return;
  active_ = false;
  leave_curses_mode();
}

// The cursor's own shape back, then endwin: the terminal as the shell had it.
void TerminalDevice::leave_curses_mode() {
  if (shape_sent_ >= 0) {
    if (const char* sequence = cursor_shape_default()) write_all(sequence, std::strlen(sequence));
    shape_sent_ = -1;
  }
  endwin();
  terminal_signals::disarm_fault_restore();
}

void TerminalDevice::line_scrolled_off(const console::ScreenLine& line) {
  history_.add_line(line);
  // ncurses would follow the model's scroll by scrolling the terminal.
  if (!alternate_screen_) forget_lines_ = true;
}

void TerminalDevice::screen_clearing(const console::Screen& screen) {
  history_.add_screen(screen);
}

void TerminalDevice::program_ending(const console::Screen& screen) {
  // From here on no signal may cut the end short or change how it ends.
  terminal_signals::hold_off();
  if (!active_) return;
  write_error_ = 0;
  if (!alternate_screen_ && erase_line_.empty()) {
    // One screen that cannot be written over: what ncurses drew stays there after endwin.
    show(screen);
    restore_terminal();
    write_text("\r\n");
  } else {
    history_.add_screen(screen);
    restore_terminal();
    write_history();
  }
  if (write_error_ == 0) return;
  // A terminal that went away (hung up) is an end of its own; any other failure lost the
  // last screen and says so.
  if (write_error_ == EIO) throw console::ProgramEnd{console::kExitInputEnded};
  (void)std::fprintf(stderr, "residuo: scrittura sul terminale non riuscita: %s\n",
                     std::strerror(write_error_));
  throw console::ProgramEnd{console::kExitOutputFailed};
}

// Writes to the terminal past ncurses (after endwin, or after a refresh has emptied its
// buffer, so the order is kept). The first failure is kept in write_error_.
void TerminalDevice::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(output_fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal left non-blocking by another program: wait as a blocking write would.
      pollfd ready{output_fd_, POLLOUT, 0};
      (void)poll(&ready, 1, -1);
      continue;
    }
    if (write_error_ == 0) write_error_ = n < 0 ? errno : EIO;
    return;
  }
}

void TerminalDevice::write_text(const std::string& text) {
  write_all(text.data(), text.size());
}

// After endwin the terminal is back on its main screen, which does not hold what ncurses drew;
// the whole history, the last screen at its end, is written there in its colours, so the user
// can scroll back to every entry of the session and still read and copy the residue. A
// terminal with one screen still shows the last screen as drawn: the history is written over
// it from the top, each line erased first, so that the last screen comes once, after the rest
// of the history. (Clearing it instead would push it into the scrollback on many terminals.)
void TerminalDevice::write_history() {
  const LineColours colours = colour_mode_ == ColourMode::Sixteen ? LineColours::Sixteen
                              : colour_mode_ == ColourMode::Eight ? LineColours::Eight
                                                                  : LineColours::None;
  std::string text = alternate_screen_ ? "\r" : home_;
  text += history_text(history_, LineStyle{colours, LineCharset::Locale}, erase_line_);
  write_text(text);
}

// ---- showing the screen ---------------------------------------------------------------------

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
}

void TerminalDevice::send_cursor_shape(int shape) {
  if (shape == shape_sent_) return;
  const char* sequence = cursor_shape_set_ != nullptr ? tiparm(cursor_shape_set_, shape) : nullptr;
  if (sequence == nullptr) return;
  write_all(sequence, std::strlen(sequence));
  shape_sent_ = shape;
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

void TerminalDevice::beep() {
  if (active_) ::beep();
}

// ---- keys -----------------------------------------------------------------------------------

void TerminalDevice::end_if_signalled() {
  if (const int number = terminal_signals::end_signal(); number != 0) {
    terminal_signals::hold_off();
    ending_signal_ = number;
    throw console::ProgramEnd{terminal_signals::exit_status_for(number)};
  }
  if (terminal_signals::take_stop_request()) suspend(Stopping::ThisProcess);
  if (terminal_signals::take_resize()) {
    struct winsize size {};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    redraw();
  }
  if (terminal_signals::take_resumed()) {
    // Continued after a stop that was not ours (SIGSTOP): the screen may have been spoiled
    // meanwhile, and the cursor shape is sent again.
    shape_sent_ = -1;
    redraw();
  }
}

// Gives the terminal back (its modes, the main screen, the cursor in its own shape), stops, and
// repaints the whole screen once continued.
void TerminalDevice::suspend(Stopping who) {
  if (!active_ || !terminal_signals::may_stop()) return;  // no job control: nothing to stop
  leave_curses_mode();
  terminal_signals::stop(who == Stopping::WholeGroup);
  // Continued. What the user set on the terminal meanwhile is what the end restores.
  def_shell_mode();
  const bool have_modes = tcgetattr(output_fd_, &shell_modes_) == 0;
  (void)terminal_signals::take_resumed();
  redraw();  // the refresh puts curses mode back
  if (have_modes) terminal_signals::arm_fault_restore(output_fd_, shell_modes_, fault_leave_);
}

void TerminalDevice::read_available() {
  if (input_begin_ > 0) {
    std::memmove(input_.data(), input_.data() + input_begin_, input_end_ - input_begin_);
    input_end_ -= input_begin_;
    input_begin_ = 0;
  }
  while (input_end_ < input_.size()) {
    pollfd ready{input_fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    if ((ready.revents & POLLIN) == 0)
      throw console::ProgramEnd{console::kExitInputEnded};  // hangup, error
    const ssize_t count = read(input_fd_, input_.data() + input_end_, input_.size() - input_end_);
    if (count > 0) {
      input_end_ += static_cast<std::size_t>(count);
      last_input_ = std::chrono::steady_clock::now();
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw console::ProgramEnd{
        console::kExitInputEnded};  // end of file or EIO: the terminal has gone away
  }
}

bool TerminalDevice::rest_overdue() const {
  return std::chrono::steady_clock::now() >= last_input_ + escape_delay_;
}

int TerminalDevice::rest_wait_ms() const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_input_ + escape_delay_ -
                                                                 std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::optional<DecodedKey> TerminalDevice::front_key() {
  for (;;) {
    read_available();
    const std::span bytes(input_.data() + input_begin_, input_end_ - input_begin_);
    // A terminal sends Alt with a key as Esc and the key at once.
    DecodedKey key = decode_key(bytes, More::MayFollow, EscapeThenKey::AltCombination);
    if (!key.complete && !bytes.empty() && rest_overdue()) {
      key = decode_key(bytes, More::None, EscapeThenKey::AltCombination);
    }
    if (!key.complete) return std::nullopt;
    if (key.key == console::control_key('Z')) {
      // The terminal's suspend key, which raw mode delivers as a byte: it stops the whole
      // process group, as the terminal itself would, so a shell script that started the
      // program stops with it and the shell sees the job stopped.
      input_begin_ += key.length;
      suspend(Stopping::WholeGroup);
      continue;
    }
    if (key.key ==
        console::control_key('L')) {  // paint the whole screen again, as terminal programs do
      input_begin_ += key.length;
      redraw();
      continue;
    }
    return key;
  }
}

// Waits without using the processor until the keyboard has input, a signal arrived, or the
// timeout passed. Throws ProgramEnd when the terminal has gone away.
void TerminalDevice::wait_for_input(int timeout_ms) const {
  const int wake_fd = terminal_signals::wake_fd();
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int ready = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return;  // timeout, or a signal (EINTR): the caller looks at the flags
  if ((fds[1].revents & POLLIN) != 0) terminal_signals::drain_wake();
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    throw console::ProgramEnd{console::kExitInputEnded};
  }
}

console::Key TerminalDevice::read_key() {
  for (;;) {
    end_if_signalled();
    if (const std::optional<DecodedKey> key = front_key()) {
      input_begin_ += key->length;
      return key->key;
    }
    // Bytes that may start a longer key wait for the rest only so long.
    wait_for_input(input_begin_ < input_end_ ? rest_wait_ms() : -1);
  }
}

bool TerminalDevice::key_available() {
  if (terminal_signals::end_signal() != 0) return true;
  end_if_signalled();
  return front_key().has_value();
}

void TerminalDevice::discard_keys() {
  input_begin_ = 0;
  input_end_ = 0;
  if (active_) tcflush(input_fd_, TCIFLUSH);
}

void TerminalDevice::pause(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || terminal_signals::end_signal() != 0) return;
    // Only the wake pipe: keys typed meanwhile stay queued for whoever reads them.
    const int wake_fd = terminal_signals::wake_fd();
    pollfd fd = {wake_fd, POLLIN, 0};
    if (poll(&fd, wake_fd >= 0 ? 1 : 0, static_cast<int>(left.count())) > 0) {
      terminal_signals::drain_wake();
    }
  }
}

}  // namespace devices
