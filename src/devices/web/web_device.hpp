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
#include "devices/transcript_writer.hpp"

namespace devices {

class WebDevice : public console::Device {
 public:
  // `transcript`, when given, is the session's plain transcript on the way to the page; it must
  // outlive the device. Before every wait the page gets it up to date, and with it the text the
  // current screen would add to it at the end, so that the transcript it offers at any moment
  // is the one a pipe would hold had the session ended there.
  explicit WebDevice(TranscriptWriter* transcript = nullptr);
  ~WebDevice() override;
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  // Ctrl+L paints the screen again and is not delivered; Ctrl+Z is dropped (a page has no
  // jobs to stop). A lone Esc is known once the escape delay has passed with nothing after it,
  // or at once when the page says its key event ended there (key_ends).
  console::Key read_key() override;
  void discard_keys() override;
  // The screen is drawn before a wait, and only what changed: see draw. `screen` must outlive
  // the device (it is the console's).
  void show(const console::Screen& screen) override;
  // The page rings its bell; it may let one ring stand for a whole paste, and the device then
  // does not ask it again until the next draw.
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
  // How many lines the text area has scrolled up since the last draw, judged by the lines that
  // moved up whole; 0 when it has not.
  int scrolled_by(const console::Screen& screen) const;
  // Scrolls the terminal's text area the same way, and the drawn screen with it.
  void scroll_like(const console::Screen& screen, std::string& out);
  // Only the cells that changed since the last draw are sent, then the cursor, so that the
  // page's screen reader announces what is new and not the whole line again at every key; a
  // changed line other than the cursor's comes after a line feed, which it announces as a new
  // line. The page's transcript is brought up to date with it.
  void draw(const console::Screen& screen);
  void redraw();
  void send(const std::string& bytes);
  // The plain text of `screen` as the transcript would end with it, to the page.
  void offer_screen_text(const console::Screen& screen);

  console::KeyReader keys_{console::ByteSource::Keyboard};

  // A key taken ahead by show, which read_key then delivers first: with a key there already the
  // screen is not drawn, since no wait comes before the next show.
  std::optional<console::Key> ahead_;
  const console::Screen* model_ = nullptr;  // the screen last shown, for a repaint
  console::Screen drawn_{};                 // what the terminal shows
  bool drawn_valid_ = false;
  int drawn_cursor_line_ = 0;  // where the cursor stood at the last draw; 0 before the first
  ScreenHistory history_;
  TranscriptWriter* transcript_;
  bool bell_muted_ = false;  // the page wants no bell until the next draw
  std::string screen_text_;  // room for offer_screen_text, kept from draw to draw
};

}  // namespace devices
