// The device for the Windows console, on the classic console API: the dialogue gets a screen
// buffer of its own, 80 × 25, drawn cell by cell in the console's 16 colours, and the keys come
// as the console's key records, mapped to the same key events the byte decoder gives. When the
// device is destroyed the console's own buffer is active again, with the session's history
// written into it, as on a terminal.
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
  // Makes the buffer and the window 80 × 25 again, as far as the console allows.
  void fit_buffer();
  void draw();
  void draw_notice();
  void restore();
  void write_history();

  HANDLE input_;
  HANDLE original_;  // the console's buffer, active again at the end
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  DWORD input_mode_ = 0;
  bool input_mode_saved_ = false;
  bool vt_cursor_shapes_ = false;  // the buffer takes DECSCUSR (Windows Terminal, wine)
  bool restored_ = false;

  console::Screen model_{};
  bool shown_ = false;                        // the buffer shows model_
  int buffer_lines_ = console::kScreenLines;  // 24 where the console cannot show 25
  int window_rows_ = console::kScreenLines;
  int window_columns_ = console::kScreenColumns;
  int shape_sent_ = -1;
  ScreenHistory history_;

  std::deque<console::Key> keys_;
  KeyRecordReader key_records_;
};

}  // namespace devices
