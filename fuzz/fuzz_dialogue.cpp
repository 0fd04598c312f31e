// Fuzz target: the whole dialogue on the screen model with arbitrary key streams, for as many
// calculations as the keys make. It must never crash, every screen it shows must keep the
// cursor on the screen, and every calculation it accepts must report GMP's residue of the
// accepted entries, with the right digit count.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/clock.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"
#include "key_stream.hpp"
#include "support/gmp_oracle.hpp"
#include "support/scripted_device.hpp"

namespace {

using console::kScreenColumns;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "dialogue: %s\n  x=%s\n  q=%s\n  p=%s\n%s\n", what,
               dialogue::x_entry.c_str(), dialogue::q_entry.c_str(), dialogue::p_entry.c_str(),
               detail.c_str());
  std::abort();
}

std::string text_of(const console::ScreenLine& line) {
  std::string text;
  for (const console::Cell& cell : line)
    text += cell.character < 0x80 ? static_cast<char>(cell.character) : '?';
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class CheckingDevice : public test_support::ScriptedDevice {
 public:
  std::vector<std::string> history;  // lines scrolled off since the last clearing
  bool checked = false;              // the residue of the calculation on screen is checked
  int calculations = 0;

  void line_scrolled_off(const console::ScreenLine& line) override {
    history.push_back(text_of(line));
  }
  void screen_clearing(const console::Screen&) override {
    history.clear();
    checked = false;
  }

  void show(const console::Screen& screen) override {
    if (screen.line < 1 || screen.line > console::kScreenLines || screen.column < 1 ||
        screen.column > kScreenColumns + 1)
      fail("cursor outside the screen");
    if (checked || !screen.cursor_visible || screen.line > console::kTextLines) return;
    // The repeat question waits when its line follows the exit instruction and an empty line
    // (a typed entry may hold " ? " too, even at the start of a screen line).
    std::vector<std::string> lines = history;
    for (int i = 0; i < screen.line; ++i)
      lines.push_back(text_of(screen.lines[static_cast<std::size_t>(i)]));
    const std::size_t n = lines.size();
    if (n < 3 || !starts_with(lines[n - 1], " ? ") || !lines[n - 2].empty() ||
        lines[n - 3] != "se vuoi uscire devi premere solo il tasto Invio")
      return;
    // The report above it belongs to the accepted entries.
    std::size_t label = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (starts_with(lines[i], "RESIDUO :")) label = i;
    if (label == lines.size()) fail("repeat question without a residue line");
    std::string digits;
    std::string count_line;
    for (std::size_t i = label; i < lines.size(); ++i) {
      if (starts_with(lines[i], "  ( cifre del RESIDUO:")) {
        count_line = lines[i];
        break;
      }
      const std::string piece = i == label ? lines[i].substr(9) : lines[i];
      for (const char c : piece)
        if (c != ' ') digits += c;
    }
    const std::string expected =
        oracle::powm(dialogue::x_entry, dialogue::q_entry, dialogue::p_entry);
    if (digits != expected)
      fail("residue differs from GMP", "  shown=" + digits + "\n  gmp=" + expected);
    if (count_line != "  ( cifre del RESIDUO: " + std::to_string(expected.size()) + " )")
      fail("wrong digit count", count_line);
    checked = true;
    ++calculations;
  }
};

console::ClockReading fixed_time() {
  return {{12, 0, 0, 0}, std::chrono::nanoseconds{0}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader bytes{data, size};
  CheckingDevice device;
  while (!bytes.empty())
    device.add(fuzz::next_key(bytes));
  console::set_clock_source(fixed_time);
  console::attach(device);
  try {
    dialogue::run_dialogue();
  } catch (const console::ProgramEnd&) {
  }
  console::end_program();
  return 0;
}
