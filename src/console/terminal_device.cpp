// The terminal device: ncurses (wide-character build) shows the 80 × 25 model cell by cell;
// the keys are the terminal's own bytes, read in raw mode and decoded like a pipe's, so neither
// terminfo nor the locale decides them. Signals only set flags and wake the key wait through a
// pipe (terminal_signals), so every end (normal, break stop, a signal, hangup) goes back through
// main and leaves the terminal restored with the last screen on it.
#include "console/terminal_device.hpp"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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
#include <string_view>

#include "console/terminal_signals.hpp"

namespace console {
namespace {

// ---- colours --------------------------------------------------------------------------------

// Palette number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey)
// to curses' base colour numbers, which swap blue/red and cyan/brown.
constexpr int kCursesBase[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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

// The character a model cell shows: a printable character one column wide, else "?".
wchar_t shown_character(char32_t c) {
  if (c < 0x20 || c == 0x7f || c > 0x10ffff) return L'?';
  const auto wide = static_cast<wchar_t>(c);
  return wcwidth(wide) == 1 ? wide : L'?';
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

// ---- the terminal type ----------------------------------------------------------------------

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The terminfo entry to use when TERM names none in the database (as when ssh takes a newer
// terminal's name to a host without its entry): one with 16 colours where the name or
// COLORTERM says the terminal has them, else a plain one. Keys do not depend on it.
const char* fallback_terminal() {
  const char* term_variable = std::getenv("TERM");
  const char* colorterm_variable = std::getenv("COLORTERM");
  const std::string_view term = term_variable != nullptr ? term_variable : "";
  const std::string_view colorterm = colorterm_variable != nullptr ? colorterm_variable : "";
  bool colours = ends_with(term, "-256color") || ends_with(term, "-direct") ||
                 colorterm == "truecolor" || colorterm == "24bit";
  for (const std::string_view name : {"kitty", "alacritty", "foot", "wezterm", "ghostty"}) {
    if (term.find(name) != std::string_view::npos) colours = true;
  }
  return colours ? "xterm-256color" : "vt100";
}

}  // namespace

// ---- start and end --------------------------------------------------------------------------

TerminalDevice::TerminalDevice() : escape_delay_(escape_delay_from_environment()) {
  // Only the character type: numbers must keep their "." whatever the user's locale.
  (void)std::setlocale(LC_CTYPE, "");
  terminal_signals::install();
  const bool have_modes = tcgetattr(STDOUT_FILENO, &shell_modes_) == 0;

  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) terminal = newterm(fallback_terminal(), stdout, stdin);
  if (terminal == nullptr) terminal = newterm("vt100", stdout, stdin);
  if (terminal == nullptr) {
    terminal_signals::restore();
    (void)std::fputs("residuo: terminale non utilizzabile\n", stderr);
    std::exit(kExitInputEnded);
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

  if (has_colors()) {
    start_color();
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      colour_mode_ = ColourMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS > 8) {
      colour_mode_ = ColourMode::Eight;
    }
  }
  cchar_t background;
  const wchar_t blank[2] = {L' ', L'\0'};
  setcchar(&background, blank, A_NORMAL, colour_pair(kStartColour, kBackgroundColour), nullptr);
  wbkgrndset(stdscr, &background);

  cursor_shape_set_ = capability("Ss");
  alternate_screen_ = capability("smcup") != nullptr;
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
  terminal_signals::arm_fault_restore(STDOUT_FILENO, shell_modes_, fault_leave_);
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

void TerminalDevice::program_ending(const Screen& screen) {
  // From here on no signal may cut the end short or change how it ends.
  terminal_signals::hold_off();
  if (!active_) return;
  write_error_ = 0;
  if (!alternate_screen_) {
    // The terminal has one screen: what ncurses drew stays there after endwin.
    show(screen);
    restore_terminal();
    write_text("\r\n");
  } else {
    restore_terminal();
    write_last_screen(screen);
  }
  if (write_error_ == 0) return;
  // A terminal that went away (hung up) is an end of its own; any other failure lost the
  // last screen and says so.
  if (write_error_ == EIO) throw ProgramEnd{kExitInputEnded};
  (void)std::fprintf(stderr, "residuo: scrittura sul terminale non riuscita: %s\n",
                     std::strerror(write_error_));
  throw ProgramEnd{kExitOutputFailed};
}

// Writes to the terminal past ncurses (after endwin, or after a refresh has emptied its
// buffer, so the order is kept). The first failure is kept in write_error_.
void TerminalDevice::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal left non-blocking by another program: wait as a blocking write would.
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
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
// the model's lines are written there again with plain SGR colours, down to the last line that
// holds anything, so the user can still read and copy the residue.
void TerminalDevice::write_last_screen(const Screen& screen) {
  int last_line = 0;
  for (int line = 1; line <= kScreenLines; ++line) {
    for (const Cell& cell : screen.lines[static_cast<std::size_t>(line - 1)]) {
      if (cell.character != U' ') last_line = line;
    }
  }
  std::string text = "\r";
  for (int line = 1; line <= last_line; ++line) {
    const ScreenLine& cells = screen.lines[static_cast<std::size_t>(line - 1)];
    int last_column = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (cells[static_cast<std::size_t>(column - 1)].character != U' ') last_column = column;
    }
    int foreground = -1;
    int background = -1;
    for (int column = 1; column <= last_column; ++column) {
      const Cell& cell = cells[static_cast<std::size_t>(column - 1)];
      if (colour_mode_ != ColourMode::None &&
          (cell.foreground != foreground || cell.background != background)) {
        foreground = cell.foreground;
        background = cell.background;
        const int base = kCursesBase[foreground & 7];
        text += "\033[0;";
        if ((foreground & 8) == 0) {
          text += std::to_string(30 + base);
        } else if (colour_mode_ == ColourMode::Sixteen) {
          text += std::to_string(90 + base);
        } else {
          text += "1;" + std::to_string(30 + base);
        }
        text += ';' + std::to_string(40 + kCursesBase[background & 7]) + 'm';
      }
      const wchar_t shown = shown_character(cell.character);
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t length = std::wcrtomb(bytes, shown, &state);
      if (length == static_cast<std::size_t>(-1)) {
        text += '?';
      } else {
        text.append(bytes, length);
      }
    }
    if (foreground >= 0) text += "\033[0m";
    text += "\r\n";
  }
  write_text(text);
}

// ---- showing the screen ---------------------------------------------------------------------

short TerminalDevice::colour_pair(int foreground, int background) {
  if (colour_mode_ == ColourMode::None) return 0;
  const int colours = colour_mode_ == ColourMode::Sixteen ? 16 : 8;
  const int fg = kCursesBase[foreground & 7] | (colours == 16 ? (foreground & 8) : 0);
  int bg = kCursesBase[background & 7];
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

void TerminalDevice::draw_cell(int line, int column, const Cell& cell) {
  attr_t attributes = A_NORMAL;
  if (colour_mode_ == ColourMode::Eight && (cell.foreground & 8) != 0) attributes = A_BOLD;
  const short pair = colour_pair(cell.foreground, cell.background);
  wchar_t text[2] = {shown_character(cell.character), L'\0'};
  cchar_t shown;
  if (setcchar(&shown, text, attributes, pair, nullptr) == ERR) {
    text[0] = L'?';
    setcchar(&shown, text, attributes, pair, nullptr);
  }
  // The terminal's bottom right cell reports ERR (the cursor cannot move past it) but is drawn.
  mvwadd_wch(stdscr, line - top_, column - left_, &shown);
}

void TerminalDevice::show(const Screen& screen) {
  if (!active_) return;
  model_ = screen;

  // A terminal smaller than the model shows the part around the cursor, so the line being
  // edited stays in view.
  const int rows = LINES < kScreenLines ? LINES : kScreenLines;
  const int columns = COLS < kScreenColumns ? COLS : kScreenColumns;
  const int cursor_line = screen.line - 1;
  const int cursor_column = (screen.column > kScreenColumns ? kScreenColumns : screen.column) - 1;
  int top = top_;
  int left = left_;
  if (cursor_line < top) top = cursor_line;
  if (cursor_line >= top + rows) top = cursor_line - rows + 1;
  if (top > kScreenLines - rows) top = kScreenLines - rows;
  if (top < 0) top = 0;
  if (cursor_column < left) left = cursor_column;
  if (cursor_column >= left + columns) left = cursor_column - columns + 1;
  if (left > kScreenColumns - columns) left = kScreenColumns - columns;
  if (left < 0) left = 0;
  if (top != top_ || left != left_) {
    top_ = top;
    left_ = left;
    drawn_valid_ = false;
  }
  if (!drawn_valid_) werase(stdscr);

  for (int line = top_; line < top_ + rows; ++line) {
    const auto& model_line = screen.lines[static_cast<std::size_t>(line)];
    auto& drawn_line = drawn_[static_cast<std::size_t>(line)];
    for (int column = left_; column < left_ + columns; ++column) {
      const Cell& cell = model_line[static_cast<std::size_t>(column)];
      Cell& drawn = drawn_line[static_cast<std::size_t>(column)];
      if (drawn_valid_ && drawn == cell) continue;
      draw_cell(line, column, cell);
      drawn = cell;
    }
  }
  drawn_valid_ = true;

  if (rows > 0 && columns > 0) wmove(stdscr, cursor_line - top_, cursor_column - left_);
  curs_set(screen.cursor_visible ? 1 : 0);
  wrefresh(stdscr);

  // DECSCUSR-style shapes go out after the refresh, which has emptied ncurses' own buffer, so
  // they arrive in order.
  if (screen.cursor_visible && cursor_shape_set_ != nullptr) {
    send_cursor_shape(screen.cursor_shape == CursorShape::Underline ? 4 : 2);
  }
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
  clearok(curscr, TRUE);
  show(model_);
}

void TerminalDevice::beep() {
  if (active_) ::beep();
}

// ---- keys -----------------------------------------------------------------------------------

void TerminalDevice::end_if_signalled() {
  if (const int number = terminal_signals::end_signal(); number != 0) {
    terminal_signals::hold_off();
    ending_signal_ = number;
    throw ProgramEnd{terminal_signals::exit_status_for(number)};
  }
  if (terminal_signals::take_stop_request()) suspend(Stopping::ThisProcess);
  if (terminal_signals::take_resize()) {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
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
  const bool have_modes = tcgetattr(STDOUT_FILENO, &shell_modes_) == 0;
  (void)terminal_signals::take_resumed();
  redraw();  // the refresh puts curses mode back
  if (have_modes) terminal_signals::arm_fault_restore(STDOUT_FILENO, shell_modes_, fault_leave_);
}

void TerminalDevice::read_available() {
  if (input_begin_ > 0) {
    std::memmove(input_.data(), input_.data() + input_begin_, input_end_ - input_begin_);
    input_end_ -= input_begin_;
    input_begin_ = 0;
  }
  while (input_end_ < input_.size()) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    if ((ready.revents & POLLIN) == 0) throw ProgramEnd{kExitInputEnded};  // hangup, error
    const ssize_t count =
        read(STDIN_FILENO, input_.data() + input_end_, input_.size() - input_end_);
    if (count > 0) {
      input_end_ += static_cast<std::size_t>(count);
      last_input_ = std::chrono::steady_clock::now();
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw ProgramEnd{kExitInputEnded};  // end of file or EIO: the terminal has gone away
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
    if (key.key == control_key('Z')) {
      // The terminal's suspend key, which raw mode delivers as a byte: it stops the whole
      // process group, as the terminal itself would, so a shell script that started the
      // program stops with it and the shell sees the job stopped.
      input_begin_ += key.length;
      suspend(Stopping::WholeGroup);
      continue;
    }
    return key;
  }
}

// Waits without using the processor until the keyboard has input, a signal arrived, or the
// timeout passed. Throws ProgramEnd when the terminal has gone away.
void TerminalDevice::wait_for_input(int timeout_ms) {
  const int wake_fd = terminal_signals::wake_fd();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int ready = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return;  // timeout, or a signal (EINTR): the caller looks at the flags
  if ((fds[1].revents & POLLIN) != 0) terminal_signals::drain_wake();
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    throw ProgramEnd{kExitInputEnded};
  }
}

Key TerminalDevice::read_key() {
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
  if (active_) tcflush(STDIN_FILENO, TCIFLUSH);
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

}  // namespace console
