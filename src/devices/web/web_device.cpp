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
// Returns whether the page wants no more bells until the next wait (it lets one ring for a
// whole paste).
EM_JS(int, page_bell, (), {
  return Module.page.bell() ? 1 : 0;
});
EM_JS(void, page_screen_text, (const char* bytes, int length), {
  Module.page.screenText(HEAPU8.slice(bytes, bytes + length));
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

// The cells of `line` from column `first` up to `end` (from 0) in the page's 16 colours, each
// change of colours before its cell.
void append_cells(std::string& text, const console::ScreenLine& line, int first, int end) {
  std::array<char, kRenderedLineLimit> rendered{};
  text.append(rendered.data(),
              render_cells(line, {LineColours::Sixteen, LineCharset::Utf8}, first, end, rendered));
}

}  // namespace

WebDevice::WebDevice(TranscriptWriter* transcript) : transcript_(transcript) {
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
    // The page is asked for more only when the bytes held decide no key: once per block of a
    // long paste, not once for every key of it.
    std::optional<console::Key> key = keys_.take_key(std::chrono::steady_clock::now());
    if (!key) {
      take_input();
      key = keys_.take_key(std::chrono::steady_clock::now());
    }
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
  if (ahead_) {
    const console::Key key = *ahead_;
    ahead_.reset();
    return key;
  }
  for (;;) {
    if (const std::optional<console::Key> key = next_key()) return *key;
    const std::optional<std::chrono::milliseconds> rest =
        keys_.rest_wait(std::chrono::steady_clock::now());
    page_wait_input(rest ? static_cast<int>(rest->count()) : -1);
  }
}

void WebDevice::discard_keys() {
  ahead_.reset();
  keys_.clear();
  page_discard_input();
}

int WebDevice::scrolled_by(const console::Screen& screen) const {
  // The drawn text area's lines down to its last with text must stand `by` lines higher in the
  // model; the model's lines below them are new.
  int last = console::kTextLines - 1;
  while (last >= 0 && text_end(drawn_.lines[static_cast<std::size_t>(last)]) == 0)
    --last;
  for (int by = 1; by <= last; ++by) {
    bool moved = true;
    for (int line = by; line <= last && moved; ++line) {
      moved = screen.lines[static_cast<std::size_t>(line - by)] ==
              drawn_.lines[static_cast<std::size_t>(line)];
    }
    if (moved) return by;
  }
  return 0;
}

void WebDevice::scroll_like(const console::Screen& screen, std::string& out) {
  const int by = scrolled_by(screen);
  if (by == 0) return;
  // The text area scrolls as the model did (line 25 stays put), so the lines that only moved
  // are neither sent again nor read out again.
  out += "\033[1;";
  append_number(out, console::kTextLines);
  out += "r\033[";
  append_number(out, by);
  out += "S\033[r";
  const auto text_area = std::span(drawn_.lines).first(console::kTextLines);
  std::move(text_area.begin() + by, text_area.end(), text_area.begin());
  std::fill(text_area.end() - by, text_area.end(), console::ScreenLine{});
}

void WebDevice::show(const console::Screen& screen) {
  model_ = &screen;
  // A key that is here already is read without a wait: the screen is drawn before the wait that
  // comes after it, so that a long paste is drawn as it goes, not once for every key of it.
  if (!ahead_) ahead_ = next_key();
  if (ahead_) return;
  draw(screen);
}

void WebDevice::draw(const console::Screen& screen) {
  bell_muted_ = false;
  std::string out;
  if (drawn_valid_) scroll_like(screen, out);
  for (int line = 1; line <= console::kScreenLines; ++line) {
    const auto& model_line = screen.lines[static_cast<std::size_t>(line - 1)];
    auto& drawn_line = drawn_.lines[static_cast<std::size_t>(line - 1)];
    // The changed stretch, from its first changed cell to its last.
    int first = 0;
    int last = console::kScreenColumns - 1;
    if (drawn_valid_) {
      while (first < console::kScreenColumns && drawn_line[static_cast<std::size_t>(first)] ==
                                                    model_line[static_cast<std::size_t>(first)])
        ++first;
      if (first == console::kScreenColumns) continue;
      while (drawn_line[static_cast<std::size_t>(last)] ==
             model_line[static_cast<std::size_t>(last)])
        --last;
    }
    const int end = text_end(model_line);
    // A line that goes on where the cursor stood (typing, a message after the entry) is no new
    // line for the screen reader.
    const bool goes_on = line == drawn_cursor_line_ && first > 0 && text_end(drawn_line) > 0;
    if (first < end && line > 1 && !goes_on) {
      append_position(out, line - 1, 1);
      out += '\n';
    }
    if (last < end) {
      append_position(out, line, first + 1);
      append_cells(out, model_line, first, last + 1);
    } else {
      // The rest of the line is blank: erased from the end of its text in the page's colours
      // (black is its background), which leaves no character for the screen reader to read.
      append_position(out, line, std::min(first, end) + 1);
      append_cells(out, model_line, first, end);
      out += "\033[0m\033[K";
    }
    drawn_line = model_line;
  }
  drawn_valid_ = true;
  drawn_cursor_line_ = screen.line;
  if (screen.cursor_visible) {
    // The pending column 81 shows at column 80. DECSCUSR 4 is a steady underline, 2 a block.
    append_position(out, screen.line, std::min(screen.column, console::kScreenColumns));
    out += screen.cursor_shape == console::CursorShape::Underline ? "\033[4 q" : "\033[2 q";
    out += "\033[?25h";
  } else {
    out += "\033[?25l";
  }
  send(out);
  if (transcript_ != nullptr) {
    transcript_->flush();
    offer_screen_text(screen);
  }
}

void WebDevice::offer_screen_text(const console::Screen& screen) {
  screen_text_.clear();
  std::array<char, kRenderedLineLimit> rendered{};
  const int count = history_lines_of(screen);
  for (int line = 0; line < count; ++line) {
    screen_text_.append(rendered.data(), render_line(screen.lines[static_cast<std::size_t>(line)],
                                                     LineStyle{}, rendered));
    screen_text_ += '\n';
  }
  page_screen_text(screen_text_.data(), static_cast<int>(screen_text_.size()));
}

void WebDevice::redraw() {
  drawn_valid_ = false;
  if (model_ != nullptr) draw(*model_);
}

void WebDevice::beep() {
  if (!bell_muted_) bell_muted_ = page_bell() != 0;
}

void WebDevice::pause(std::chrono::milliseconds duration) {
  if (model_ != nullptr) draw(*model_);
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
