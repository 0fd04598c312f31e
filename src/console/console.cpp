// The console state and the writing rules: characters at the cursor, the pending column 81,
// new lines, scrolling of the text area, and the fit rule of the print operations.
#include "console/console.hpp"

#include <cassert>
#include <new>
#include <string>

#include "console/characters.hpp"
#include "console/numbers.hpp"

namespace console {
namespace {

Screen the_screen;
Device* the_device = nullptr;
bool whole_screen_writing = false;

int last_writable_line() {
  return whole_screen_writing ? kScreenLines : kTextLines;
}

Cell blank_cell() {
  return Cell{U' ', the_screen.foreground, the_screen.background};
}

// Moves lines 2..last up by one, blanks the last one in the current colours.
void scroll_up(int last_line) {
  auto& lines = the_screen.lines;
  the_device->line_scrolled_off(lines[0]);
  for (int line = 1; line < last_line; ++line) {
    lines[static_cast<std::size_t>(line - 1)] = lines[static_cast<std::size_t>(line)];
  }
  lines[static_cast<std::size_t>(last_line - 1)].fill(blank_cell());
}

// Moves the cursor to column 1 of the next line, scrolling when it would pass the last line
// that takes output.
void advance_line() {
  const int last = last_writable_line();
  the_screen.column = 1;
  if (the_screen.line >= last) {
    scroll_up(last);
    the_screen.line = last;
  } else {
    ++the_screen.line;
  }
}

}  // namespace

void attach(Device& device) {
  the_device = &device;
  the_screen = Screen{};
  whole_screen_writing = false;
}

Device& device() {
  assert(the_device != nullptr);
  return *the_device;
}

Screen& screen() {
  return the_screen;
}

void end_program() {
  the_screen.cursor_visible = false;
  the_device->program_ending(the_screen);
}

ProgramEnd run_program(Device& device, void (*body)()) {
  attach(device);
  ProgramEnd end{kExitDeclined};
  bool out_of_memory = false;
  try {
    body();
  } catch (const ProgramEnd& thrown) {
    end = thrown;
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  try {
    end_program();
  } catch (const ProgramEnd& thrown) {
    // The status is that of the last screen lost; a signal that ended the program still ends
    // the process, as the first reason.
    end.status = thrown.status;
    if (end.signal == 0) end.signal = thrown.signal;
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  // Told once the device has ended, and so given back whatever it took over.
  if (out_of_memory) return console::out_of_memory();
  if (end.status == kExitDeclined && device.input_cut()) end.status = kExitDataError;
  return end;
}

void show_screen() {
  the_screen.cursor_visible = false;
  the_device->show(the_screen);
}

void set_whole_screen_writing(bool whole_screen) {
  whole_screen_writing = whole_screen;
}

void write_character(char32_t character) {
  if (the_screen.column > kScreenColumns) advance_line();
  assert(the_screen.line >= 1 && the_screen.line <= kScreenLines);
  the_screen.at(the_screen.line, the_screen.column) =
      Cell{cell_character(character), the_screen.foreground, the_screen.background};
  ++the_screen.column;
}

void new_line() {
  advance_line();
}

void clear_screen() {
  the_device->screen_clearing(the_screen);
  for (auto& line : the_screen.lines)
    line.fill(blank_cell());
  the_screen.line = 1;
  the_screen.column = 1;
}

void set_colour(int foreground) {
  assert(foreground >= 0 && foreground <= 15);
  the_screen.foreground = static_cast<std::uint8_t>(foreground);
}

void print_text(std::string_view text) {
  if (text.empty()) return;
  // A UTF-8 text: its characters count, one column each, as they take a cell each.
  const auto length = static_cast<int>(characters_in(text));
  const int used = the_screen.column - 1;  // 80 in the pending position
  if (kScreenColumns - used < length && used > 0) advance_line();
  while (!text.empty()) {
    const Utf8Character decoded = decode_utf8(text);
    write_character(decoded.character.value_or(kUnshowable));
    text.remove_prefix(decoded.length);
  }
}

void print_line(std::string_view text) {
  print_text(text);
  new_line();
}

void print_number(double value) {
  std::string text = number_to_text(value);
  text += ' ';
  print_text(text);
}

}  // namespace console
