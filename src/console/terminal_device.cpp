// The terminal device: ncurses (wide-character build) shows the 80 × 25 model cell by cell and
// delivers the keys, in raw mode; signals only set flags and wake the key wait through a pipe,
// so every end (normal, break stop, SIGINT, SIGTERM, hangup) goes back through main and leaves
// the terminal restored with the last screen on it.
#include "console/terminal_device.hpp"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace console {
namespace {

// ---- signals --------------------------------------------------------------------------------

volatile std::sig_atomic_t end_signal = 0;       // SIGINT, SIGTERM or SIGHUP arrived
volatile std::sig_atomic_t resize_pending = 0;   // SIGWINCH arrived
volatile std::sig_atomic_t resumed_pending = 0;  // SIGCONT arrived
int wake_pipe[2] = {-1, -1};

void wake() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void on_end_signal(int number) {
  end_signal = number;
  wake();
}
void on_resize(int) {
  resize_pending = 1;
  wake();
}
void on_resume(int) {
  resumed_pending = 1;
  wake();
}

struct HandledSignal {
  int number;
  void (*handler)(int);
  struct sigaction previous;
};
// Installed before ncurses starts, so that ncurses keeps its hands off these (it installs its
// own only for signals still at their default); SIGTSTP stays with ncurses.
HandledSignal handled_signals[] = {
    {SIGINT, on_end_signal, {}}, {SIGTERM, on_end_signal, {}}, {SIGHUP, on_end_signal, {}},
    {SIGWINCH, on_resize, {}},   {SIGCONT, on_resume, {}},
};

void install_signal_handlers() {
  if (pipe(wake_pipe) == 0) {
    for (const int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  for (auto& handled : handled_signals) {
    struct sigaction action {};
    action.sa_handler = handled.handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal must cut the key wait short
    sigaction(handled.number, &action, &handled.previous);
  }
}

void restore_signal_handlers() {
  for (auto& handled : handled_signals)
    sigaction(handled.number, &handled.previous, nullptr);
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void drain_wake_pipe() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

int exit_status_for(int signal_number) {
  return signal_number == SIGINT ? kExitBreak : kExitInputEnded;
}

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

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to do
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_text(const std::string& text) {
  write_all(text.data(), text.size());
}

// The character a model cell shows: a printable character one column wide, else "?".
wchar_t shown_character(char32_t c) {
  if (c < 0x20 || c == 0x7f || c > 0x10ffff) return L'?';
  const auto wide = static_cast<wchar_t>(c);
  return wcwidth(wide) == 1 ? wide : L'?';
}

// ---- keys -----------------------------------------------------------------------------------

// Ctrl+Left, Ctrl+Right and Ctrl+End as terminals send them when their terminfo entry does not
// name them (xterm's modifier form, rxvt's forms).
constexpr const char* kLooseCtrlLeft[] = {"\033[1;5D", "\033[5D", "\033Od"};
constexpr const char* kLooseCtrlRight[] = {"\033[1;5C", "\033[5C", "\033Oc"};
constexpr const char* kLooseCtrlEnd[] = {"\033[1;5F", "\033[5F", "\033[4;5~", "\033[8^"};

// A key code no terminfo key uses, for sequences we define ourselves.
int unused_key_code() {
  static int next = KEY_MAX + 512;
  while (keyname(next) != nullptr)
    ++next;
  return next++;
}

// The code ncurses returns for the terminfo key `name` (created when the entry lacks it), with
// the loose sequences defined as well where nothing else claims them.
template <std::size_t N>
int control_key_code(const char* name, const char* const (&loose)[N]) {
  int code = 0;
  if (const char* sequence = capability(name)) code = key_defined(sequence);
  if (code <= 0) code = unused_key_code();
  for (const char* sequence : loose) {
    if (key_defined(sequence) == 0) define_key(sequence, code);
  }
  return code;
}

Key key_for_character(wint_t c) {
  switch (c) {
    case 8:
    case 127:
      return named_key(KeyCode::Backspace);
    case 9:
      return named_key(KeyCode::Tab);
    case 10:
    case 13:
      return named_key(KeyCode::Enter);
    case 27:
      return named_key(KeyCode::Escape);
    default:
      break;
  }
  if (c >= 1 && c <= 26) return control_key(static_cast<char>('A' + c - 1));
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0x10ffff) return named_key(KeyCode::Other);
  return character_key(static_cast<char32_t>(c));
}

}  // namespace

// ---- start and end --------------------------------------------------------------------------

TerminalDevice::TerminalDevice() {
  // Only the character type: numbers must keep their "." whatever the user's locale.
  (void)std::setlocale(LC_CTYPE, "");
  install_signal_handlers();

  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) terminal = newterm("vt100", stdout, stdin);
  if (terminal == nullptr) {
    restore_signal_handlers();
    (void)std::fputs("residuo: terminale non utilizzabile\n", stderr);
    std::exit(kExitInputEnded);
  }
  set_term(terminal);
  active_ = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(25);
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
  cursor_shape_reset_ = capability("Se");
  alternate_screen_ = capability("smcup") != nullptr;

  ctrl_left_ = control_key_code("kLFT5", kLooseCtrlLeft);
  ctrl_right_ = control_key_code("kRIT5", kLooseCtrlRight);
  ctrl_end_ = control_key_code("kEND5", kLooseCtrlEnd);

  werase(stdscr);
}

TerminalDevice::~TerminalDevice() {
  restore_terminal();
  restore_signal_handlers();
}

void TerminalDevice::restore_terminal() {
  if (!active_) return;
  active_ = false;
  if (shape_sent_ >= 0) {
    if (cursor_shape_reset_ != nullptr) {
      write_all(cursor_shape_reset_, std::strlen(cursor_shape_reset_));
    } else {
      send_cursor_shape(0);
    }
    shape_sent_ = -1;
  }
  endwin();
}

void TerminalDevice::program_ending(const Screen& screen) {
  if (!active_) return;
  if (!alternate_screen_) {
    // The terminal has one screen: what ncurses drew stays there after endwin.
    show(screen);
    restore_terminal();
    write_text("\r\n");
    return;
  }
  restore_terminal();
  write_last_screen(screen);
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
  if (end_signal != 0) throw ProgramEnd{exit_status_for(end_signal)};
  if (resize_pending != 0) {
    resize_pending = 0;
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    redraw();
  }
  if (resumed_pending != 0) {
    // Back from a stop: ncurses repaints on its own, but the cursor shape is ours to send.
    resumed_pending = 0;
    shape_sent_ = -1;
    redraw();
  }
}

void TerminalDevice::suspend() {
  // The shell gets its own cursor back while we are stopped; ncurses' SIGTSTP handler leaves
  // curses mode, stops us, and repaints when we are continued.
  if (shape_sent_ >= 0 && cursor_shape_reset_ != nullptr) {
    write_all(cursor_shape_reset_, std::strlen(cursor_shape_reset_));
  }
  shape_sent_ = -1;
  (void)raise(SIGTSTP);
  redraw();
}

TerminalDevice::Poll TerminalDevice::poll_key(Key& key) {
  nodelay(stdscr, TRUE);
  wint_t c = 0;
  const int got = wget_wch(stdscr, &c);
  if (got == ERR) return Poll::Nothing;
  if (got == KEY_CODE_YES) {
    const int code = static_cast<int>(c);
    if (code == KEY_RESIZE) {
      redraw();
      return Poll::Nothing;
    }
    if (code >= KEY_F(1) && code <= KEY_F(12)) {
      key = {KeyCode::Function, static_cast<char32_t>(code - KEY_F0)};
      return Poll::Key;
    }
    if (code == ctrl_left_) {
      key = named_key(KeyCode::CtrlLeft);
    } else if (code == ctrl_right_) {
      key = named_key(KeyCode::CtrlRight);
    } else if (code == ctrl_end_) {
      key = named_key(KeyCode::CtrlEnd);
    } else {
      switch (code) {
        case KEY_LEFT:
          key = named_key(KeyCode::Left);
          break;
        case KEY_RIGHT:
          key = named_key(KeyCode::Right);
          break;
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND:
          key = named_key(KeyCode::Home);
          break;
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
          key = named_key(KeyCode::End);
          break;
        case KEY_IC:
          key = named_key(KeyCode::Insert);
          break;
        case KEY_DC:
          key = named_key(KeyCode::Delete);
          break;
        case KEY_BACKSPACE:
          key = named_key(KeyCode::Backspace);
          break;
        case KEY_ENTER:
          key = named_key(KeyCode::Enter);
          break;
        default:
          key = named_key(KeyCode::Other);
          break;
      }
    }
    return Poll::Key;
  }

  if (c == 26) {  // Ctrl+Z: stop like any terminal program
    suspend();
    return Poll::Nothing;
  }
  if (c == 27) {
    // ncurses gives a lone Esc only after its delay, or when what follows starts no known
    // key: Esc with something already behind it is an Alt combination or an unknown sequence,
    // taken whole and delivered as one other key.
    wint_t next = 0;
    const int after = wget_wch(stdscr, &next);
    if (after == ERR) {
      key = named_key(KeyCode::Escape);
      return Poll::Key;
    }
    if (after == OK && (next == L'[' || next == L'O')) {
      const bool csi = next == L'[';
      while (wget_wch(stdscr, &next) == OK) {
        if (!csi || (next >= 0x40 && next <= 0x7e)) break;
      }
    }
    key = named_key(KeyCode::Other);
    return Poll::Key;
  }
  key = key_for_character(c);
  return Poll::Key;
}

// Waits without using the processor until the keyboard has input, a signal arrived, or the
// timeout passed. Throws ProgramEnd when the terminal has gone away.
void TerminalDevice::wait_for_input(int timeout_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  const int ready = poll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return;  // timeout, or a signal (EINTR): the caller looks at the flags
  if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    throw ProgramEnd{kExitInputEnded};
  }
}

Key TerminalDevice::read_key() {
  for (;;) {
    if (held_key_) {
      const Key key = *held_key_;
      held_key_.reset();
      return key;
    }
    end_if_signalled();
    Key key;
    if (poll_key(key) == Poll::Key) return key;
    wait_for_input(-1);
  }
}

bool TerminalDevice::key_available() {
  if (held_key_ || end_signal != 0) return true;
  end_if_signalled();
  Key key;
  if (poll_key(key) == Poll::Nothing) return false;
  held_key_ = key;
  return true;
}

void TerminalDevice::discard_keys() {
  held_key_.reset();
  if (!active_) return;
  flushinp();
  nodelay(stdscr, TRUE);
  wint_t c = 0;
  int got = 0;
  while ((got = wget_wch(stdscr, &c)) != ERR) {
    if (got == KEY_CODE_YES && c == KEY_RESIZE) redraw();
  }
}

void TerminalDevice::pause(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || end_signal != 0) return;
    // Only the wake pipe: keys typed meanwhile stay queued for whoever reads them.
    pollfd fd = {wake_pipe[0], POLLIN, 0};
    if (poll(&fd, wake_pipe[0] >= 0 ? 1 : 0, static_cast<int>(left.count())) > 0) {
      drain_wake_pipe();
    }
  }
}

}  // namespace console
