// The web device: the model in xterm.js through escape sequences, the keys through the byte
// decoder, and the waits as promises of the page, which ASYNCIFY lets the program await as
// though they were blocking calls (a page cannot block without freezing, and a worker could
// wait only on a SharedArrayBuffer, which needs cross-origin isolation headers that a static
// host does not send).
#include "devices/web/web_device.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <span>

#include "devices/line_renderer.hpp"

// The page's side (Module.page, given by web/page/residuo-page.js).
// clang-format off
EM_JS(void, page_write, (const char* bytes, int length), {
  Module.page.write(HEAPU8.slice(bytes, bytes + length));
});
EM_JS(int, page_take_input, (unsigned char* buffer, int capacity), {
  return Module.page.takeInput(HEAPU8.subarray(buffer, buffer + capacity));
});
EM_JS(void, page_discard_input, (), {
  Module.page.discardInput();
});
// Resolves once the page has input, or after timeout_ms (never with -1).
EM_ASYNC_JS(void, page_wait_input, (int timeout_ms), {
  await Module.page.waitInput(timeout_ms);
});
EM_ASYNC_JS(void, page_sleep, (int ms), {
  await new Promise(resolve => setTimeout(resolve, ms));
});
// clang-format on

namespace devices {
namespace {

// The device the page's calls reach (there is one page, so one device at a time).
WebDevice* the_device = nullptr;

void append_number(std::string& text, int number) {
  text += std::to_string(number);
}

// The cursor to a line and column of the screen (CUP).
void append_position(std::string& text, int line, int column) {
  text += "\033[";
  append_number(text, line);
  text += ';';
  append_number(text, column);
  text += 'H';
}

}  // namespace

WebDevice::WebDevice() {
  the_device = this;
  // Bracketed paste: the terminal sends a paste between markers, and the key reader takes it as
  // text (its line ends one Enter each, its control bytes dropped).
  send("\033[?2004h");
}

WebDevice::~WebDevice() {
  if (the_device == this) the_device = nullptr;
}

void WebDevice::take_input() {
  const std::span<unsigned char> room = keys_.room();
  if (room.empty()) return;
  const int count = page_take_input(room.data(), static_cast<int>(room.size()));
  if (count > 0) keys_.received(static_cast<std::size_t>(count), std::chrono::steady_clock::now());
}

void WebDevice::key_ends() {
  take_input();
  keys_.key_ends();
}

std::optional<console::Key> WebDevice::next_key() {
  for (;;) {
    take_input();
    const std::optional<console::Key> key = keys_.take_key(std::chrono::steady_clock::now());
    if (!key) return std::nullopt;
    if (*key == console::control_key('L')) {
      redraw();
      continue;
    }
    if (*key == console::control_key('Z')) continue;
    return key;
  }
}

console::Key WebDevice::read_key() {
  for (;;) {
    if (const std::optional<console::Key> key = next_key()) return *key;
    const std::optional<std::chrono::milliseconds> rest =
        keys_.rest_wait(std::chrono::steady_clock::now());
    page_wait_input(rest ? static_cast<int>(rest->count()) : -1);
  }
}

void WebDevice::discard_keys() {
  keys_.clear();
  page_discard_input();
}

void WebDevice::show(const console::Screen& screen) {
  model_ = screen;
  std::string out;
  std::array<char, kRenderedLineLimit> rendered{};
  for (int line = 0; line < console::kScreenLines; ++line) {
    const auto& model_line = screen.lines[static_cast<std::size_t>(line)];
    auto& drawn_line = drawn_.lines[static_cast<std::size_t>(line)];
    if (drawn_valid_ && drawn_line == model_line) continue;
    // The line blanked in the page's colours (black is its background), then its cells.
    append_position(out, line + 1, 1);
    out += "\033[0m\033[2K";
    out.append(rendered.data(),
               render_line(model_line, {LineColours::Sixteen, LineCharset::Utf8}, rendered));
    drawn_line = model_line;
  }
  drawn_valid_ = true;
  if (screen.cursor_visible) {
    // The pending column 81 shows at column 80. DECSCUSR 4 is a steady underline, 2 a block.
    append_position(out, screen.line, std::min(screen.column, console::kScreenColumns));
    out += screen.cursor_shape == console::CursorShape::Underline ? "\033[4 q" : "\033[2 q";
    out += "\033[?25h";
  } else {
    out += "\033[?25l";
  }
  send(out);
}

void WebDevice::redraw() {
  drawn_valid_ = false;
  show(model_);
}

void WebDevice::beep() {
  send("\a");
}

void WebDevice::pause(std::chrono::milliseconds duration) {
  // Keys typed meanwhile stay with the page for whoever reads them.
  page_sleep(static_cast<int>(duration.count()));
}

void WebDevice::line_scrolled_off(const console::ScreenLine& line) {
  history_.add_line(line);
}

void WebDevice::screen_clearing(const console::Screen& screen) {
  history_.add_screen(screen);
}

void WebDevice::program_ending(const console::Screen& screen) {
  history_.add_screen(screen);
  // The screen and the scrollback cleared, then the session line by line: the terminal
  // scrolls as a terminal's main screen does, and its view ends on the last screen.
  std::string out = "\033[?25l\033[0m\033[H\033[2J\033[3J";
  out += history_text(history_, {LineColours::Sixteen, LineCharset::Utf8});
  out += "\033[0m\033[?2004l";
  send(out);
}

void WebDevice::send(const std::string& bytes) {
  page_write(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace devices

// What the page calls (Module._residuo_key_ends) right after it has handed over the bytes of a
// key event that is a whole key by itself, a lone Esc above all: the bytes so far end a key, so
// the Esc is taken at once, without the wait for the rest of a sequence.
extern "C" EMSCRIPTEN_KEEPALIVE void residuo_key_ends() {
  if (devices::the_device != nullptr) devices::the_device->key_ends();
}
