// The device for a web page: the screen model drawn in the page's terminal (xterm.js) as the
// escape sequences a terminal takes, and the keys decoded from the bytes that terminal sends,
// as on a real one. The page's side is a small set of functions the page hands to the program
// (web/page/residuo-page.js); every wait (for a key, for the rest of a key, the pause) gives the
// page back its event loop until it ends.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "console/device.hpp"
#include "console/key_reader.hpp"
#include "console/keys.hpp"
#include "devices/screen_history.hpp"

namespace devices {

class WebDevice : public console::Device {
 public:
  WebDevice();
  ~WebDevice() override;
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  // Ctrl+L paints the screen again and is not delivered; Ctrl+Z is dropped (a page has no
  // jobs to stop). A lone Esc is known once the escape delay has passed with nothing after it,
  // or at once when the page says its key event ended there (key_ends).
  console::Key read_key() override;
  void discard_keys() override;
  // Only the lines that changed since the last show are sent, then the cursor.
  void show(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration) override;
  void line_scrolled_off(const console::ScreenLine& line) override;
  void screen_clearing(const console::Screen& screen) override;
  // The terminal then holds the whole session, every line that left the screen and every
  // cleared screen before the last one, in its scrollback.
  void program_ending(const console::Screen& screen) override;

  // The page's bytes so far end a key (residuo_key_ends, below the class's functions).
  void key_ends();

 private:
  // The next key, taken, once the bytes (or the time since the last of them) decide it; Ctrl+L
  // and Ctrl+Z are taken here.
  std::optional<console::Key> next_key();
  // Gives the key reader what the page has received, as much as there is room for.
  void take_input();
  void redraw();
  void send(const std::string& bytes);

  console::KeyReader keys_{console::ByteSource::Keyboard};

  console::Screen model_{};  // the screen as last shown, for a repaint
  console::Screen drawn_{};  // what the terminal shows
  bool drawn_valid_ = false;
  ScreenHistory history_;
};

}  // namespace devices
