// The device for the Windows console, on the classic console API: the dialogue gets a screen
// buffer of its own, 80 × 25, drawn cell by cell in the console's 16 colours, and the keys come
// as the console's key records, mapped to the same key events the byte decoder gives. The
// window's size is followed at every wait for a key: a window too small for the dialogue shows
// the size notice until it is large enough again. When the device is destroyed the console's
// own buffer is active again, its modes and cursor as they were, with the session's history
// written into it, as on a terminal. Where the console gives no buffer of its own, the dialogue
// is drawn in the console's, which gets its size, modes and cursor back.
#pragma once

#include <windows.h>

#include <array>
#include <chrono>
#include <deque>

#include "console/device.hpp"
#include "devices/key_records.hpp"
#include "devices/screen_history.hpp"

namespace devices {

class ConsoleDevice : public console::Device {
 public:
  // Reads the keys from the console input `input` and shows the dialogue in the console whose
  // active screen buffer is `output` (standard input and output, or CONIN$ and CONOUT$).
  // Neither handle is closed.
  ConsoleDevice(HANDLE input, HANDLE output);
  ~ConsoleDevice() override;
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;

  // Ctrl+C and Ctrl+Break are the break stop (Ctrl+C as a key); closing the console window,
  // logging off or shutting down end the program as a hang-up does (ProgramEnd{1}).
  console::Key read_key() override;
  void discard_keys() override;
  void show(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void line_scrolled_off(const console::ScreenLine& line) override;
  void screen_clearing(const console::Screen& screen) override;
  void program_ending(const console::Screen& screen) override;

 private:
  // Takes the records waiting in the console input, without waiting, into keys_.
  void take_records();
  void take_key_record(const KEY_EVENT_RECORD& record);
  // Throws ProgramEnd when the console is going away; queues the break stop's key.
  void take_control_events();
  // Makes the buffer 80 × 25 again, with the window over all of it, where the console has
  // changed its size (as far as the console allows); then reads the window's size.
  void fit_buffer();
  // Reads the buffer's and the window's size, and fits or draws again where they changed.
  void follow_window();
  void draw();
  void draw_notice();
  void restore();
  void write_history();

  HANDLE input_;
  HANDLE original_;  // the console's buffer, active again at the end
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  DWORD input_mode_ = 0;
  bool input_mode_saved_ = false;
  // The console's own buffer as it was, for the dialogue drawn in it where the console gives
  // no buffer of its own.
  DWORD original_mode_ = 0;
  bool original_mode_saved_ = false;
  CONSOLE_CURSOR_INFO original_cursor_{};
  bool original_cursor_saved_ = false;
  CONSOLE_SCREEN_BUFFER_INFO original_size_{};
  bool original_size_saved_ = false;
  bool vt_cursor_shapes_ = false;  // the buffer takes DECSCUSR (Windows Terminal, wine)
  bool restored_ = false;

  console::Screen model_{};
  int buffer_lines_ = console::kScreenLines;  // 24 where the console cannot show 25
  COORD buffer_size_{};                       // as last seen
  int window_rows_ = console::kScreenLines;
  int window_columns_ = console::kScreenColumns;
  int shape_sent_ = -1;
  ScreenHistory history_;

  std::deque<console::Key> keys_;
  KeyRecordReader key_records_;
};

}  // namespace devices
