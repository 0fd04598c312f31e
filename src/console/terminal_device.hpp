// The device for a real terminal, through ncurses: it shows the screen model and delivers the
// keys a terminal sends. Constructing it takes over the terminal; destroying it gives the
// terminal back with the last screen left visible.
#pragma once

#include <array>
#include <optional>

#include "console/device.hpp"

namespace console {

class TerminalDevice : public Device {
 public:
  TerminalDevice();
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  Key read_key() override;
  bool key_available() override;
  void discard_keys() override;
  void show(const Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void program_ending(const Screen& screen) override;

 private:
  enum class ColourMode { None, Eight, Sixteen };
  enum class Poll { Key, Nothing };

  // Takes one key from ncurses without waiting; handles resize and suspend on the way.
  Poll poll_key(Key& key);
  // Blocks until the keyboard or a signal has something (or the timeout, -1 for none, passes).
  static void wait_for_input(int timeout_ms);
  void end_if_signalled();
  void redraw();
  void draw_cell(int line, int column, const Cell& cell);
  short colour_pair(int foreground, int background);
  void send_cursor_shape(int shape);
  void suspend();
  void write_last_screen(const Screen& screen);
  void restore_terminal();

  Screen model_{};                                // the screen last shown
  std::array<ScreenLine, kScreenLines> drawn_{};  // what the window holds, cell by cell
  bool drawn_valid_ = false;
  int top_ = 0;   // model line (0-based) shown on the terminal's first line
  int left_ = 0;  // model column (0-based) shown on the terminal's first column
  ColourMode colour_mode_ = ColourMode::None;
  std::array<bool, 256> pair_ready_{};
  const char* cursor_shape_set_ = nullptr;    // Ss, or null where the shape cannot change
  const char* cursor_shape_reset_ = nullptr;  // Se
  int shape_sent_ = -1;                       // the DECSCUSR value last sent, -1 none
  bool alternate_screen_ = false;             // the terminal switches screens (smcup)
  int ctrl_left_ = 0;
  int ctrl_right_ = 0;
  int ctrl_end_ = 0;
  std::optional<Key> held_key_;  // a key taken by key_available, not yet read
  bool active_ = false;          // curses mode is on
};

}  // namespace console
