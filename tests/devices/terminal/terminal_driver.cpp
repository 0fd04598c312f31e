// A small program for the terminal tests: it shows a known screen (a title and the 16 palette
// colours) through the console operations on the terminal device, then names on a line of its
// own every key the device delivers. "q" ends it, Ins switches the cursor shape, "b" beeps,
// Ctrl+C ends it with the break status, "w" spoils its standard output (from then on every
// write to it fails, as to a terminal that can no longer take any).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.hpp"
#include "devices/terminal/terminal_device.hpp"
#include "devices/terminal/terminal_type.hpp"

namespace {

constexpr const char* kKeyNames[] = {"Character", "Enter",  "Backspace", "Delete",   "Left",
                                     "Right",     "Home",   "End",       "CtrlLeft", "CtrlRight",
                                     "CtrlEnd",   "Escape", "Insert",    "Tab",      "Control",
                                     "Function",  "Other",  "EndOfInput"};

std::string describe(const console::Key& key) {
  std::string text = "key ";
  text += kKeyNames[static_cast<int>(key.code)];
  if (key.code == console::KeyCode::Character) {
    char code[16];
    (void)std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(key.character));
    text += code;
  } else if (key.code == console::KeyCode::Control) {
    text += ' ';
    text += static_cast<char>(key.character);
  } else if (key.code == console::KeyCode::Function) {
    text += ' ' + std::to_string(key.character);
  }
  return text;
}

void run() {
  using console::KeyCode;
  console::clear_screen();
  console::set_colour(15);
  console::print_line("terminal driver");
  for (int colour = 0; colour < 16; ++colour) {
    console::set_colour(colour);
    char label[8];
    (void)std::snprintf(label, sizeof label, "C%02d", colour);
    console::print_text(label);
  }
  console::print_line("");
  console::set_colour(7);
  console::Screen& screen = console::screen();
  for (;;) {
    screen.cursor_visible = true;
    console::device().show(screen);
    const console::Key key = console::device().read_key();
    screen.cursor_visible = false;
    if (key == console::character_key(U'q')) return;
    if (key == console::character_key(U'b')) console::device().beep();
    if (key == console::character_key(U'w')) {
      const int read_only = open("/dev/null", O_RDONLY);
      dup2(read_only, STDOUT_FILENO);
      close(read_only);
    }
    if (key.code == KeyCode::Insert) {
      screen.cursor_shape = screen.cursor_shape == console::CursorShape::Underline
                                ? console::CursorShape::Block
                                : console::CursorShape::Underline;
    }
    if (key == console::control_key('C')) {
      console::print_text("*Break*");
      throw console::ProgramEnd{console::kExitBreak};
    }
    if (key.code == KeyCode::EndOfInput) throw console::ProgramEnd{console::kExitInputEnded};
    console::print_line(describe(key));
  }
}

}  // namespace

int main() {
  const devices::TerminalChoice choice = devices::choose_terminal(STDOUT_FILENO);
  if (!choice.refusal.empty()) {
    (void)std::fprintf(stderr, "%s\n", choice.refusal.c_str());
    return devices::kExitTerminalRefused;
  }
  console::ProgramEnd end{0};
  {
    devices::TerminalDevice device(STDIN_FILENO, STDOUT_FILENO, choice.entry);
    end = console::run_program(device, run);
  }
  return console::end_process(end);
}
