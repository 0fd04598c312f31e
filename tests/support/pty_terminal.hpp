// A program run in a pseudo-terminal and watched through libvterm: keys go in as a terminal
// sends them, everything the program writes is fed to the emulator, and tests read its cells,
// colours, cursor and the terminal's modes. Every wait has a deadline; the child is killed when
// the harness goes, and dumps no core.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"

namespace test_support {

using namespace std::chrono_literals;

// One cell of the emulator's screen.
struct TerminalCell {
  std::u32string character;  // empty for a blank never written
  int foreground = -1;       // palette number 0..15, -1 for the terminal's default
  int background = -1;
  bool bold = false;
};

// A variable the program gets (with a value) or loses (without), over what the harness sets.
struct EnvironmentSetting {
  std::string name;
  std::optional<std::string> value;
};
using Environment = std::vector<EnvironmentSetting>;

// Where the program's standard output goes: the pseudo-terminal, or a pipe the harness reads
// (the terminal stays the controlling terminal, /dev/tty).
enum class StandardOutput { Terminal, Pipe };

// The terminal's line discipline as the program left it (or has it now).
struct TerminalModes {
  bool canonical = false;  // ICANON: lines, not single bytes
  bool echo = false;       // ECHO
  bool signals = false;    // ISIG: Ctrl+C and Ctrl+Z make signals
};

class PtyTerminal {
 public:
  // Starts `program` (with `arguments`) in a rows × columns pseudo-terminal, TERM as given,
  // LANG=C.UTF-8, and then `environment`.
  explicit PtyTerminal(const std::string& program, const std::vector<std::string>& arguments = {},
                       int rows = 25, int columns = 80, const std::string& term = "xterm-256color",
                       const Environment& environment = {},
                       StandardOutput output = StandardOutput::Terminal);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // ---- input ----
  void send(const std::string& bytes);  // literal bytes, as typed or pasted
  void key(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  void unichar(char32_t c, VTermModifier modifiers = VTERM_MOD_NONE);
  void type(const std::string& ascii);  // one unichar per character; '\n' is Enter
  // A paste, as the terminal sends one: between the bracketed paste markers while the program
  // has the mode on, bare otherwise.
  void paste(const std::string& bytes);
  void resize(int rows, int columns);
  void signal(int number) const;
  // Sends the signals in turn, over and over as fast as it can, until the program has ended:
  // a storm like that of a closing terminal emulator or an impatient supervisor; from
  // `senders` threads at once.
  void start_signal_storm(const std::vector<int>& numbers, int senders = 1);
  void close_master();  // the terminal goes away
  void close_pipe();    // the reader of standard output goes away
  // The terminal device's name, for writing to the terminal from outside as other programs do.
  std::string tty_name() const;

  // ---- waiting ----
  // Reads output until `condition` holds with the output quiet for a moment, or the deadline
  // passes; returns whether it held.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds deadline = 5000ms);
  bool wait_for_text(const std::string& text, std::chrono::milliseconds deadline = 5000ms);
  // Reads output until the program has written `bytes` (from the output's byte `from` on), and
  // returns at once then, without waiting for quiet: for acting while the program is still
  // busy after writing them.
  bool wait_for_output(const std::string& bytes, std::size_t from = 0,
                       std::chrono::milliseconds deadline = 5000ms);
  // Waits for the child to end (reading its output meanwhile); its exit status, 128 + signal
  // for a signal, or nothing when the deadline passed.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = 5000ms);

  // ---- the emulator's screen ----
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  std::string row_text(int row) const;  // 0-based, UTF-8, trailing blanks dropped
  std::string screen_text() const;      // all rows joined by '\n'
  // The lines that scrolled off the top of the main screen, oldest first, then the screen's
  // rows: everything the user can scroll back to.
  std::vector<std::string> scrollback_and_screen() const;
  TerminalCell cell(int row, int column) const;
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool alternate_screen() const { return alternate_screen_; }
  TerminalModes modes() const;
  int bells() const { return bells_; }
  std::string raw_output() const { return output_; }
  // What the program wrote to standard output when it goes to a pipe.
  const std::string& piped_output() const { return piped_; }
  // The parameter of the last cursor shape request (DECSCUSR, ESC [ n SP q) the program sent:
  // 0 the terminal's own shape, 2 a steady block, 4 a steady underline...; -1 for none.
  int last_cursor_shape_request() const;
  // Whether the program's last request for the private mode `mode` (DECSET ESC [ ? n h, DECRST
  // ESC [ ? n l) set it; false where it sent none.
  bool private_mode_set(int mode) const;
  pid_t pid() const { return child_.pid(); }

 private:
  // Reads what is there within `timeout`; false once the program's side is closed.
  bool pump(std::chrono::milliseconds timeout);
  static int on_output_settermprop(VTermProp prop, VTermValue* value, void* user);
  static int on_bell(void* user);
  static int on_scrollback(int columns, const VTermScreenCell* cells, void* user);
  void read_pipe();
  void stop_signal_storm();

  int master_ = -1;
  ChildProcess child_;
  bool output_closed_ = false;
  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool alternate_screen_ = false;
  int bells_ = 0;
  std::string output_;
  std::vector<std::string> scrolled_off_;
  int pipe_ = -1;  // the read end of the program's standard output, with StandardOutput::Pipe
  std::string piped_;
  std::vector<std::thread> storm_;
  std::atomic<bool> storm_stop_{false};
};

// Palette number (0 black, 1 blue, ... 15 white) of an xterm colour index; the two orders swap
// blue/red and cyan/brown, in both directions.
int palette_of_index(int index);

}  // namespace test_support
