// The console operations: the program's only way to the screen. They are plain functions over
// one console state, the screen model and the device attached behind it; the device shows the
// model and delivers the keys (read_line.hpp reads them).
#pragma once

#include <string_view>

#include "console/device.hpp"
#include "console/program_end.hpp"
#include "console/screen.hpp"

namespace console {

// ---- the console state ----------------------------------------------------------------------

// Puts the console in its start-up state (blank model, colour 7, cursor hidden at line 1,
// column 1) with `device` behind it.
void attach(Device& device);
Device& device();
Screen& screen();

// Tells the device the program ends (it shows the last screen / writes the transcript tail).
void end_program();

// Runs `body` with `device` behind the console, then ends the program on the device. Returns
// the ProgramEnd that ended `body`, or kExitDeclined when it returned; the status of a last
// screen that cannot reach its reader outweighs either, though not the signal of an end. No
// memory left (std::bad_alloc, in the body or at the end) ends it as out_of_memory says. A
// normal end after input the device cut unheard (Device::input_cut) is kExitDataError.
ProgramEnd run_program(Device& device, void (*body)());

// Shows the screen as it stands, the cursor hidden, before the program gets busy (an entry has
// ended, a calculation is about to start), so the user sees everything written so far.
void show_screen();

// ---- writing --------------------------------------------------------------------------------

void clear_screen();
void set_colour(int foreground);
// Writes a text, UTF-8, under the fit rule: a text of up to 80 characters (not bytes: each
// takes one cell) that does not fit on the rest of the screen line starts the next one.
void print_text(std::string_view text);
// print_text, then a new line.
void print_line(std::string_view text);
// print_text of number_to_text(value) followed by one blank, fitted as a whole.
void print_number(double value);

// The writing rules underneath: one character at the cursor (wrapping from the pending column
// 81 first), and a new line. Both scroll lines 1..24 when they pass line 24. With
// `whole_screen` set, line 25 takes part (the break stop's texts may run into it). The cell
// shows cell_character(character): "?" for anything but a printable single-width character.
void write_character(char32_t character);
void new_line();
void set_whole_screen_writing(bool whole_screen);

}  // namespace console
