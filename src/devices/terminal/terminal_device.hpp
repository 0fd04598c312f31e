// The device for a real terminal: ncurses shows the screen model, and the keys are decoded from
// the bytes the terminal sends. Constructing it takes over the terminal and its signals. The
// terminal is given back in one place, give_back: at the program's end (program_ending, with
// the session's history left on the terminal's main screen, the last screen at its end), at a
// stop, and, should the program end otherwise, when the device is destroyed; the fault handler
// writes what give_back writes, prepared in advance. A signal that ended the program is named
// in the ProgramEnd it throws, for main to end the process by once everything is given back.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "console/device.hpp"
#include "console/key_reader.hpp"
#include "console/keys.hpp"
#include "devices/screen_history.hpp"
#include "devices/terminal/terminal_type.hpp"

namespace devices {

class TerminalDevice : public console::Device {
 public:
  // Reads the keys from input_fd and draws on output_fd (the same terminal, usually standard
  // input and output or /dev/tty), with the terminfo entry `entry` (choose_terminal). Neither
  // descriptor is closed. A terminal ncurses cannot set up is told on standard error and throws
  // ProgramEnd{kExitInputEnded}, with nothing taken over.
  TerminalDevice(int input_fd, int output_fd, const std::string& entry);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  console::Key read_key() override;
  void discard_keys() override;
  void show(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void line_scrolled_off(const console::ScreenLine& line) override;
  void screen_clearing(const console::Screen& screen) override;
  void program_ending(const console::Screen& screen) override;

  // Called each time the terminal has been given back for a stop, before the program stops.
  void on_stop(std::function<void()> action) { stop_action_ = std::move(action); }

  // The end a signal asks for, as the device ends the program for it, once one has arrived (or
  // waits, held off, since the end began); nothing while none has. For work outside the key
  // wait that may wait long itself, as a transcript's write to a reader that never reads.
  static std::optional<console::ProgramEnd> signalled_end();

 private:
  enum class ColourMode { None, Eight, Sixteen };

  // ---- start and end, stopping (terminal_device.cpp) ----
  void prepare_fault_restore();
  const char* cursor_shape_default() const;
  std::string own_settings_given_back() const;
  void give_back();
  void give_back_for_good();
  void write_history();
  void write_all(const char* data, std::size_t size);
  void write_text(const std::string& text);
  enum class Stopping { ThisProcess, WholeGroup };
  void suspend(Stopping who);

  // ---- drawing (terminal_drawing.cpp) ----
  void redraw();
  static void forget_shown_lines();
  void show_notice();
  void draw_cell(int line, int column, const console::Cell& cell);
  short colour_pair(int foreground, int background);
  void send_cursor_shape(int shape);
  // The modes residuo sets while it has the terminal (the keys' modes, bracketed paste, the
  // cursor's colour), sent once after the first refresh of each time it takes the terminal.
  void send_modes();

  // The ProgramEnd for `signal_number`: its status, and the signal itself where the process is
  // to end by it.
  static console::ProgramEnd end_for(int signal_number);

  // ---- keys (terminal_input.cpp) ----
  // Acts on what the signal handlers noted since the last look: an end, a stop, a resize, a
  // continue after someone else's stop.
  void end_if_signalled();
  // Gives the key reader what the terminal has sent, without waiting. Throws ProgramEnd when
  // the terminal has gone away.
  void read_available();
  // The next key, taken, once the bytes decide it. Ctrl+Z is taken on the way: it stops the
  // program; so is Ctrl+L, which paints the screen again.
  std::optional<console::Key> next_key();
  // Where the cursor's colour is the default foreground: once the terminal has told the one it
  // had, that is what the give-back puts back.
  void note_told_foreground();
  // Blocks until the keyboard or a signal has something (or the timeout, -1 for none, passes).
  void wait_for_input(int timeout_ms) const;

  int input_fd_;
  int output_fd_;
  console::Screen model_{};  // the screen last shown
  std::array<console::ScreenLine, console::kScreenLines>
      drawn_{};               // what the window holds, cell by cell
  bool drawn_valid_ = false;  // false: the window holds something else
  int top_ = 0;  // the model line (0-based) on the window's first line: 1 in a 24-line window
                 // while line 25 is in use
  ScreenHistory history_;
  ColourMode colour_mode_ = ColourMode::None;
  std::array<bool, 256> pair_ready_{};
  const char* cursor_shape_set_ = nullptr;  // Ss, or null where the shape cannot change
  int shape_sent_ = -1;                     // the DECSCUSR value last sent, -1 none
  ModeSwitch key_modes_;
  ModeSwitch bracketed_paste_;
  ModeSwitch cursor_colour_;
  bool cursor_in_foreground_ = false;  // the cursor's colour is the default foreground (mlterm)
  std::string told_foreground_;        // the default foreground the terminal told, to put back
  bool modes_sent_ = false;            // the modes are on since curses mode last began
  bool alternate_screen_ = false;      // the terminal switches screens (smcup)
  std::string home_;                   // on a terminal with one screen: the cursor to the top left,
  std::string erase_line_;             // and el, to write the history over what ncurses drew
  bool forget_lines_ = false;          // the model scrolled: rewrite every line, scroll nothing
  bool active_ = false;                // curses mode is on
  std::uint64_t rung_paste_ = 0;       // the paste whose refused key last rang, 0 none
  int write_error_ = 0;      // errno of the first failed write since the end began, 0 none
  termios shell_modes_{};    // the terminal's modes outside curses mode
  std::string fault_leave_;  // what the fault handler writes to leave curses mode
  std::function<void()> stop_action_;

  console::KeyReader keys_{console::ByteSource::Keyboard};
};

}  // namespace devices
