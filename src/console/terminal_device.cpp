// The terminal device: ncurses (wide-character build) shows the 80 × 25 model cell by cell;
// the keys are the terminal's own bytes, read in raw mode and decoded like a pipe's, so neither
// terminfo nor the locale decides them. Signals only set flags and wake the key wait through a
// pipe, so every end (normal, break stop, SIGINT, SIGTERM, hangup) goes back through main and
// leaves the terminal restored with the last screen on it.
#include "console/terminal_device.hpp"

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

#include "console/line_renderer.hpp"
#include "console/small_window_notice.hpp"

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

// The terminal's output, where ncurses draws and the device writes what ncurses cannot: one
// terminal per program, like ncurses' own current screen.
int terminal_output = STDOUT_FILENO;

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(terminal_output, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to do
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_text(const std::string& text) {
  write_all(text.data(), text.size());
}

// The notice of a window too small for the screen is yellow, like the dialogue's messages.
constexpr int kNoticeColour = 14;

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

// NO_COLOR set and not empty asks for no colours at all.
bool colours_declined() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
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
  terminal_output = output_fd;
  install_signal_handlers();

  // The window's real size counts, never LINES or COLUMNS.
  use_env(FALSE);
  use_tioctl(TRUE);
  std::FILE* output = stream_on(output_fd, "w");
  std::FILE* input = stream_on(input_fd, "r");
  SCREEN* terminal =
      output != nullptr && input != nullptr ? newterm(entry.c_str(), output, input) : nullptr;
  if (terminal == nullptr) {
    restore_signal_handlers();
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
  setcchar(&background, blank, A_NORMAL, colour_pair(kStartColour, kBackgroundColour), nullptr);
  wbkgrndset(stdscr, &background);

  cursor_shape_set_ = capability("Ss");
  cursor_shape_reset_ = capability("Se");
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

void TerminalDevice::line_scrolled_off(const ScreenLine& line) {
  history_.add_line(line);
  // ncurses would follow the model's scroll by scrolling the terminal.
  if (!alternate_screen_) forget_lines_ = true;
}

void TerminalDevice::screen_clearing(const Screen& screen) {
  history_.add_screen(screen);
}

void TerminalDevice::program_ending(const Screen& screen) {
  if (!active_) return;
  if (!alternate_screen_ && erase_line_.empty()) {
    // One screen that cannot be written over: what ncurses drew stays there after endwin.
    show(screen);
    restore_terminal();
    write_all("\r\n", 2);
    return;
  }
  history_.add_screen(screen);
  restore_terminal();
  write_history();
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

void TerminalDevice::draw_cell(int line, int column, const Cell& cell) {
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

void TerminalDevice::show(const Screen& screen) {
  if (!active_) return;
  model_ = screen;
  if (!window_holds_screen(LINES, COLS)) {
    show_notice();
    return;
  }
  if (!drawn_valid_) werase(stdscr);
  if (forget_lines_) {
    forget_lines_ = false;
    forget_shown_lines();
  }

  for (int line = 0; line < kScreenLines; ++line) {
    const auto& model_line = screen.lines[static_cast<std::size_t>(line)];
    auto& drawn_line = drawn_[static_cast<std::size_t>(line)];
    for (int column = 0; column < kScreenColumns; ++column) {
      const Cell& cell = model_line[static_cast<std::size_t>(column)];
      Cell& drawn = drawn_line[static_cast<std::size_t>(column)];
      if (drawn_valid_ && drawn == cell) continue;
      draw_cell(line, column, cell);
      drawn = cell;
    }
  }
  drawn_valid_ = true;

  // The pending column 81 shows at column 80.
  const int cursor_column = screen.column > kScreenColumns ? kScreenColumns : screen.column;
  wmove(stdscr, screen.line - 1, cursor_column - 1);
  // The cursor is hidden before the drawing and shown after it, so that it never flits over
  // the screen while it is drawn.
  if (!screen.cursor_visible) curs_set(0);
  wrefresh(stdscr);
  if (screen.cursor_visible) curs_set(1);

  // DECSCUSR-style shapes go out after the refresh, which has emptied ncurses' own buffer, so
  // they arrive in order.
  if (screen.cursor_visible && cursor_shape_set_ != nullptr) {
    send_cursor_shape(screen.cursor_shape == CursorShape::Underline ? 4 : 2);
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
  const short pair = colour_pair(kNoticeColour, kBackgroundColour);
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
  if (end_signal != 0) throw ProgramEnd{exit_status_for(end_signal)};
  if (resize_pending != 0) {
    resize_pending = 0;
    struct winsize size {};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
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
    if ((ready.revents & POLLIN) == 0) throw ProgramEnd{kExitInputEnded};  // hangup, error
    const ssize_t count = read(input_fd_, input_.data() + input_end_, input_.size() - input_end_);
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
    if (key.key == control_key('Z')) {  // stop like any terminal program
      input_begin_ += key.length;
      suspend();
      continue;
    }
    if (key.key == control_key('L')) {  // paint the whole screen again, as terminal programs do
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
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  const int ready = poll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return;  // timeout, or a signal (EINTR): the caller looks at the flags
  if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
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
  if (end_signal != 0) return true;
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
    if (left.count() <= 0 || end_signal != 0) return;
    // Only the wake pipe: keys typed meanwhile stay queued for whoever reads them.
    pollfd fd = {wake_pipe[0], POLLIN, 0};
    if (poll(&fd, wake_pipe[0] >= 0 ? 1 : 0, static_cast<int>(left.count())) > 0) {
      drain_wake_pipe();
    }
  }
}

}  // namespace console
