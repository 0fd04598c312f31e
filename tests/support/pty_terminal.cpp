// The pseudo-terminal harness: forkpty, a libvterm emulator fed with the program's output, and
// deadline-bounded waits on what the emulator shows.
#include "support/pty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "console/characters.hpp"

namespace test_support {
namespace {

// How long the output must stay quiet before a condition counts as settled: ncurses sends one
// refresh in one write, but a write may arrive in pieces.
constexpr auto kQuiet = 30ms;

// Reduces an emulator colour to the palette numbers tests compare: -1 for the terminal's default,
// 0..15 for the basic colours, -2 for anything else, such as an RGB colour or index 16 and up. The
// default is tested first because libvterm marks it with a flag that can sit on an indexed or an
// RGB colour alike.
int colour_number(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  return colour.indexed.idx < 16 ? palette_of_index(colour.indexed.idx) : -2;
}

// Blanks are held back and added once a later cell has content, so inner gaps survive and trailing
// ones vanish: the cells "ab  c   " give "ab  c". A never-written cell counts as a space.
std::string text_of(const VTermScreenCell* cells, int count) {
  std::string text;
  std::string blanks;
  for (int column = 0; column < count; ++column) {
    const VTermScreenCell& cell = cells[column];
    if (cell.chars[0] == 0 || cell.chars[0] == ' ') {
      blanks += ' ';
      continue;
    }
    text += blanks;
    blanks.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      console::append_utf8(text, static_cast<char32_t>(cell.chars[i]));
  }
  return text;
}

// Serves both as libvterm's output callback and as the body of send(). `user` points at master_
// itself, not at a copy: the callback is registered before forkpty fills the descriptor in, and
// after close_master() it finds -1 and writes nothing.
void write_to_master(const char* bytes, size_t length, void* user) {
  const int fd = *static_cast<int*>(user);
  while (length > 0 && fd >= 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

int palette_of_index(int index) {
  // The table exchanges bit 0 and bit 2 of the index, while bit 3, the bright half, passes
  // through. Index 9 has low bits 1, which become 4, and with the 8 gives 12. Applying it twice
  // returns the original number.
  constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kSwap[index & 7] | (index & 8);
}

PtyTerminal::PtyTerminal(const std::string& program, const std::vector<std::string>& arguments,
                         int rows, int columns, const std::string& term,
                         const Environment& environment, StandardOutput output)
    : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table instead of copying it, so the table must outlive the
  // constructor. One static table serves every instance, as `this` travels separately as the user
  // pointer.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &PtyTerminal::on_output_settermprop;
    c.bell = &PtyTerminal::on_bell;
    c.sb_pushline = &PtyTerminal::on_scrollback;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, &write_to_master, &master_);

  // The pipe has to exist before the fork so that parent and child share it.
  int piped[2] = {-1, -1};
  if (output == StandardOutput::Pipe && pipe(piped) != 0) throw std::runtime_error("pipe failed");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The size is handed over here so that the program finds the right dimensions from its first
  // look, without a resize afterwards.
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (output == StandardOutput::Pipe) {
      // forkpty has already put the terminal on all three standard descriptors; this replaces
      // standard output alone, so input and errors stay on the terminal.
      dup2(piped[1], STDOUT_FILENO);
      close(piped[0]);
      close(piped[1]);
    }
    setenv("TERM", term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL would override the LANG just set, and LINES and COLUMNS could make ncurses ignore the
    // pseudo-terminal's real size. Clearing them keeps the test's own surroundings from changing
    // the result.
    unsetenv("LC_ALL");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    unsetenv("ESCDELAY");
    unsetenv("COLORTERM");
    // Applied last, so a test can override or remove what was set above, TERM and LANG included.
    for (const EnvironmentSetting& setting : environment) {
      if (setting.value) {
        setenv(setting.name.c_str(), setting.value->c_str(), 1);
      } else {
        unsetenv(setting.name.c_str());
      }
    }
    exec_program(program, arguments);
  }
  child_.adopt(pid);
  // pump() reads until EAGAIN, so a blocking master would hang it after the last available byte.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (output == StandardOutput::Pipe) {
    // While the parent held its own copy of the write end, read_pipe() would never see the end of
    // the pipe.
    close(piped[1]);
    pipe_ = piped[0];
    fcntl(pipe_, F_SETFL, fcntl(pipe_, F_GETFL) | O_NONBLOCK);
  }
}

PtyTerminal::~PtyTerminal() {
  // The sender threads use child_ and must be joined before it is stopped; destroying a thread
  // that is still joinable would also terminate the test process.
  stop_signal_storm();
  child_.stop();
  if (master_ >= 0) close(master_);
  if (pipe_ >= 0) close(pipe_);
  vterm_free(vt_);
}

// Called by libvterm from inside vterm_input_write(), so the recorded properties change while
// pump() feeds it output. Returning 1 tells libvterm the property was handled.
int PtyTerminal::on_output_settermprop(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = value->boolean != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursor_shape_ = value->number;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alternate_screen_ = value->boolean != 0;
      break;
    default:
      break;
  }
  return 1;
}

int PtyTerminal::on_bell(void* user) {
  ++static_cast<PtyTerminal*>(user)->bells_;
  return 1;
}

int PtyTerminal::on_scrollback(int columns, const VTermScreenCell* cells, void* user) {
  // Lines arrive in the order they leave the screen, so appending keeps the oldest first.
  static_cast<PtyTerminal*>(user)->scrolled_off_.push_back(text_of(cells, columns));
  return 1;
}

// Drains the pipe without waiting. On EAGAIN it returns with the pipe still open; at the end of
// the pipe it sets pipe_ to -1, which makes later calls return at once.
void PtyTerminal::read_pipe() {
  if (pipe_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipe_, buffer, sizeof buffer);
    if (n > 0) {
      piped_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {  // every writer has gone
      close(pipe_);
      pipe_ = -1;
    }
    return;
  }
}

void PtyTerminal::close_pipe() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
}

std::string PtyTerminal::tty_name() const {
  const char* name = ptsname(master_);
  return name != nullptr ? name : "";
}

void PtyTerminal::send(const std::string& bytes) {
  write_to_master(bytes.data(), bytes.size(), &master_);
}

// libvterm encodes the key according to the modes the program has switched on, then passes the
// bytes to write_to_master().
void PtyTerminal::key(VTermKey key, VTermModifier modifiers) {
  vterm_keyboard_key(vt_, key, modifiers);
}

void PtyTerminal::unichar(char32_t c, VTermModifier modifiers) {
  vterm_keyboard_unichar(vt_, c, modifiers);
}

void PtyTerminal::type(const std::string& ascii) {
  for (const char c : ascii) {
    if (c == '\n') {
      key(VTERM_KEY_ENTER);
    } else {
      unichar(static_cast<unsigned char>(c));
    }
  }
}

void PtyTerminal::paste(const std::string& bytes) {
  // The start and end calls emit their markers through the output callback, while the content goes
  // straight to the master, so the three calls must keep this order.
  vterm_keyboard_start_paste(vt_);
  send(bytes);
  vterm_keyboard_end_paste(vt_);
}

void PtyTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The emulator is resized before the kernel is told, so that the program's redraw at the new
  // size meets an emulator that already has it.
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void PtyTerminal::signal(int number) const {
  child_.signal(number);
}

void PtyTerminal::start_signal_storm(const std::vector<int>& numbers, int senders) {
  // This also sets storm_stop_, so the flag must be cleared after it and before the new threads
  // start, or they would quit at once.
  stop_signal_storm();
  if (child_.ended() || numbers.empty()) return;
  storm_stop_ = false;
  for (int sender = 0; sender < senders; ++sender) {
    // The numbers are captured by value because the threads run on after this call returns. Each
    // sender counts from 0 by itself: with two signals it sends the first, the second, the first
    // and so on.
    storm_.emplace_back([this, numbers] {
      // Only while the child's pid is still its own: it is reaped once the storm has stopped.
      for (std::size_t i = 0; !storm_stop_ && !child_.ended_unreaped(); ++i)
        child_.signal(numbers[i % numbers.size()]);
    });
  }
}

void PtyTerminal::stop_signal_storm() {
  storm_stop_ = true;
  for (std::thread& sender : storm_) {
    if (sender.joinable()) sender.join();
  }
  storm_.clear();
}

TerminalModes PtyTerminal::modes() const {
  // On Linux the master answers for the terminal's side, even after the program has gone.
  termios modes{};
  // Without a master, or when the query fails, all three modes read as false.
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return {};
  return {(modes.c_lflag & ICANON) != 0, (modes.c_lflag & ECHO) != 0, (modes.c_lflag & ISIG) != 0};
}

void PtyTerminal::close_master() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  output_closed_ = true;
}

// Each chunk goes both to output_, which keeps the raw bytes, and to the emulator, which updates
// the screen and may send replies back to the program.
bool PtyTerminal::pump(std::chrono::milliseconds timeout) {
  read_pipe();  // the program must never block on a full pipe
  if (output_closed_ || master_ < 0) return false;
  pollfd fd = {master_, POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
  // A timeout or an interrupted poll says nothing about the terminal being closed, so it still
  // counts as open.
  if (ready <= 0) return true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      vterm_input_write(vt_, buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    output_closed_ = true;  // EIO: every process holding the terminal has gone
    return false;
  }
}

bool PtyTerminal::wait_until(const std::function<bool()>& condition,
                             std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Output that grew during the pump may be a half-drawn screen, so the condition is tried only
    // after a pump that brought nothing. The deadline is checked after that, which gives even a
    // zero deadline one attempt.
    const auto before = output_.size();
    const bool open = pump(kQuiet);
    const bool quiet = output_.size() == before;
    if (quiet && condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!open) {
      // Nothing more will come: the screen is final.
      return condition();
    }
  }
}

bool PtyTerminal::wait_for_text(const std::string& text, std::chrono::milliseconds deadline) {
  return wait_until([&] { return screen_text().find(text) != std::string::npos; }, deadline);
}

bool PtyTerminal::wait_for_output(const std::string& bytes, std::size_t from,
                                  std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (output_.find(bytes, from) == std::string::npos) {
    if (!pump(1ms) || std::chrono::steady_clock::now() >= end) {
      // The pump that ended the wait may itself have read the awaited bytes, so the search is
      // repeated before giving up.
      return output_.find(bytes, from) != std::string::npos;
    }
  }
  return true;
}

std::optional<int> PtyTerminal::wait_exit(std::chrono::milliseconds deadline) {
  // Reading keeps the program from blocking on a full pty; once the pty is closed, the child's
  // state is looked at in short intervals. The storm stops before the child is reaped, so it
  // never strikes a pid used again.
  const std::optional<int> status = child_.wait_exit(
      deadline,
      [this] {
        if (!pump(10ms)) usleep(2000);
      },
      [this] { stop_signal_storm(); });
  if (!status) return std::nullopt;
  // Whatever the program wrote last is still in the pty.
  for (;;) {
    const auto before = output_.size();
    // Stops when the terminal is closed or one quiet period brings nothing new.
    if (!pump(kQuiet) || output_.size() == before) break;
  }
  // pump() reads the pipe before it waits on the terminal, so bytes that reached the pipe during
  // the last wait are collected here.
  read_pipe();
  return status;
}

std::string PtyTerminal::row_text(int row) const {
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns_));
  for (int column = 0; column < columns_; ++column)
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cells[static_cast<std::size_t>(column)]);
  return text_of(cells.data(), columns_);
}

std::vector<std::string> PtyTerminal::scrollback_and_screen() const {
  std::vector<std::string> lines = scrolled_off_;
  for (int row = 0; row < rows_; ++row)
    lines.push_back(row_text(row));
  return lines;
}

// Blank rows still contribute their newline, so line n of the result is row n of the screen. Text
// that wraps across two rows has a '\n' in the middle, which matters to wait_for_text().
std::string PtyTerminal::screen_text() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) text += '\n';
    text += row_text(row);
  }
  return text;
}

TerminalCell PtyTerminal::cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  TerminalCell shown;
  // A cell can hold a base character followed by combining ones, so all its code points are
  // gathered.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    shown.character += static_cast<char32_t>(cell.chars[i]);
  shown.foreground = colour_number(cell.fg, true);
  shown.background = colour_number(cell.bg, false);
  shown.bold = cell.attrs.bold != 0;
  return shown;
}

int PtyTerminal::last_cursor_shape_request() const {
  static const std::regex decscusr("\x1b\\[([0-9]*) q");
  int shape = -1;
  for (auto it = std::sregex_iterator(output_.begin(), output_.end(), decscusr);
       it != std::sregex_iterator(); ++it) {
    // An omitted parameter means 0 and must not reach std::stoi, which throws on an empty string.
    // Later matches overwrite earlier ones, so the last request wins.
    shape = (*it)[1].length() == 0 ? 0 : std::stoi((*it)[1]);
  }
  return shape;
}

bool PtyTerminal::private_mode_set(int mode) const {
  const std::string request = "\x1b[?" + std::to_string(mode);
  const auto set = output_.rfind(request + "h");
  const auto reset = output_.rfind(request + "l");
  // The later of the two requests decides: a set at byte 40 after a reset at byte 10 gives true,
  // the reverse gives false. A set with no reset at all is also true.
  return set != std::string::npos && (reset == std::string::npos || reset < set);
}

// Asks the emulator's state layer for the position, counted from 0 like the rows of row_text().
int PtyTerminal::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int PtyTerminal::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

}  // namespace test_support
