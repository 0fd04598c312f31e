// The terminal device's start and end: ncurses (wide-character build) set up on the terminal
// with what its terminfo entry offers, and the terminal given back (at the end, with the
// session's history on its main screen and the last screen at its end; for a stop, until the
// job is continued). Signals only set flags and wake the key wait through a pipe
// (terminal_signals), so every end (normal, break stop, a signal, hangup) goes back through
// main and leaves the terminal restored. The drawing is in terminal_drawing.cpp, the keys in
// terminal_input.cpp.
#include "devices/terminal/terminal_device.hpp"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/program_end.hpp"
#include "devices/line_renderer.hpp"
#include "devices/terminal/terminal_signals.hpp"
#include "devices/terminal/terminal_type.hpp"

namespace devices {
namespace {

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

// DECSCUSR in terminfo's terms, for a terminal known to obey it whose entry lacks Ss.
constexpr const char* kCursorShapeRequest = "\033[%p1%d q";

// A file stream for ncurses over its own copy of `fd`.
std::FILE* stream_on(int fd, const char* mode) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = copy >= 0 ? fdopen(copy, mode) : nullptr;
  if (stream == nullptr && copy >= 0) close(copy);
  return stream;
}

}  // namespace

// ---- start and end --------------------------------------------------------------------------

TerminalDevice::TerminalDevice(int input_fd, int output_fd, const std::string& entry)
    : input_fd_(input_fd), output_fd_(output_fd) {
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
    if (output != nullptr) (void)std::fclose(output);
    if (input != nullptr) (void)std::fclose(input);
    terminal_signals::restore();
    console::messages::tell(console::messages::kTerminalUnusable);
    throw console::ProgramEnd{console::kExitInputEnded};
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
  // No keypad(): ncurses would turn keypad-transmit mode on (key_modes_switch says why not).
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

  const char* term_variable = std::getenv("TERM");
  const std::string_view term = term_variable != nullptr ? term_variable : "";
  cursor_shape_set_ = capability("Ss");
  if (cursor_shape_set_ == nullptr && obeys_cursor_shape_requests(term, std::getenv)) {
    cursor_shape_set_ = kCursorShapeRequest;
  }
  key_modes_ = key_modes_switch(capability);
  bracketed_paste_ = bracketed_paste_switch(capability);
  // Without colours the cells are the terminal's own, and so is the cursor.
  if (colour_mode_ != ColourMode::None) {
    cursor_colour_ = cursor_colour_switch(term, capability, std::getenv);
    cursor_in_foreground_ = cursor_in_foreground(term, std::getenv);
  }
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

// What give_back would send, in the terminal's own terms, for the fault handler to write:
// normal attributes, the cursor shown, keypad-transmit mode off (never on, but rmkx costs
// nothing), what the device itself set (the cursor's own shape and colour, bracketed paste
// off), back to the main screen.
void TerminalDevice::prepare_fault_restore() {
  std::string leave;
  for (const char* name : {"sgr0", "cnorm", "rmkx"}) {
    if (const char* sequence = capability(name)) leave += sequence;
  }
  leave += own_settings_given_back();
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

// ---- the terminal given back ----------------------------------------------------------------

// What the device sets on the terminal itself, beyond the modes ncurses sets and gives back
// (raw mode, the alternate screen, the cursor hidden): the sequences that set each back.
// give_back writes them, and so does the fault handler. A setting the device comes to send
// gives its way back here, and is sent again where the terminal is taken back (redraw after a
// stop).
std::string TerminalDevice::own_settings_given_back() const {
  std::string sequences;
  if (const char* shape = cursor_shape_default()) sequences += shape;  // the cursor's own shape
  sequences += bracketed_paste_.off + cursor_colour_.off;              // the modes of send_modes
  return sequences;
}

// The terminal as the shell had it: the device's own settings given back, then ncurses' modes
// and the main screen (endwin). For a stop as for the end; curses mode comes back with the
// next refresh, which sends the settings again.
void TerminalDevice::give_back() {
  write_text(own_settings_given_back());
  shape_sent_ = -1;
  modes_sent_ = false;
  endwin();
  terminal_signals::disarm_fault_restore();
}

// The terminal given back at the end, once: after that the device draws nothing.
void TerminalDevice::give_back_for_good() {
  if (!active_) return;
  active_ = false;
  give_back();
}

// The terminal is given back at the end of the program (program_ending); here only where the
// program ended another way, past the console (an exception of another kind). The signals go
// back last: a signal from here on has its usual effect, or stays held off.
TerminalDevice::~TerminalDevice() {
  terminal_signals::hold_off();
  give_back_for_good();
  terminal_signals::restore();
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
    give_back_for_good();
    write_text("\r\n");
  } else {
    // The terminal first, then the session's copy, which takes memory: without any left, the
    // terminal is back all the same, without the copy.
    give_back_for_good();
    history_.add_screen(screen);
    write_history();
  }
  if (write_error_ == 0) return;
  // A terminal that went away (hung up) is an end of its own; any other failure lost the
  // last screen and says so.
  if (write_error_ == EIO) throw console::ProgramEnd{console::kExitInputEnded};
  console::messages::tell(console::messages::kTerminalWriteFailed, write_error_);
  throw console::ProgramEnd{console::kExitOutputFailed};
}

std::optional<console::ProgramEnd> TerminalDevice::signalled_end() {
  const int number = terminal_signals::requested_end();
  if (number == 0) return std::nullopt;
  return end_for(number);
}

console::ProgramEnd TerminalDevice::end_for(int signal_number) {
  return {terminal_signals::exit_status_for(signal_number),
          terminal_signals::ends_by_raising(signal_number) ? signal_number : 0};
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
// the whole history, the last screen at its end, is written there in its colours, as whole
// lines on the screen's background, so the user can scroll back to every entry of the session
// and still read and copy the residue. A terminal with one screen still shows the last screen
// as drawn: the history is written over it from the top, each line erased first, so that the
// last screen comes once, after the rest of the history. (Clearing it instead would push it
// into the scrollback on many terminals.)
void TerminalDevice::write_history() {
  const LineColours colours = colour_mode_ == ColourMode::Sixteen ? LineColours::Sixteen
                              : colour_mode_ == ColourMode::Eight ? LineColours::Eight
                                                                  : LineColours::None;
  // Whole lines, their background under every column of the screen that the window has. A
  // terminal that wraps as soon as its last column is written (automatic margins without the
  // newline glitch) would make each full line two: there the last column stays as it is.
  int fill = std::min(COLS, console::kScreenColumns);
  if (fill == COLS && tigetflag("am") == 1 && tigetflag("xenl") != 1) --fill;
  write_text(alternate_screen_ ? "\r" : home_);
  // A few hundred lines at a time: the whole of it would take megabytes more at the end.
  constexpr std::size_t kLinesAtATime = 256;
  const LineStyle style{colours, LineCharset::Locale, fill};
  for (std::size_t first = 0; first < history_.size(); first += kLinesAtATime)
    write_text(history_text(history_, style, erase_line_, first, kLinesAtATime));
}

// ---- stopping -------------------------------------------------------------------------------

// Gives the terminal back (its modes, the main screen, the cursor in its own shape), stops, and
// repaints the whole screen once continued.
void TerminalDevice::suspend(Stopping who) {
  if (!active_ || !terminal_signals::may_stop()) return;  // no job control: nothing to stop
  give_back();
  if (stop_action_) stop_action_();
  terminal_signals::stop(who == Stopping::WholeGroup);
  // Continued. What the user set on the terminal meanwhile is what the end restores.
  def_shell_mode();
  const bool have_modes = tcgetattr(output_fd_, &shell_modes_) == 0;
  (void)terminal_signals::take_resumed();
  redraw();  // the refresh puts curses mode back, and the modes
  if (have_modes) terminal_signals::arm_fault_restore(output_fd_, shell_modes_, fault_leave_);
}

}  // namespace devices
