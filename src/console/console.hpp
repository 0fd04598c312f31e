// The console operations: the program's only way to the screen, the keyboard and the clock.
// They are plain functions over one console state (the screen model and the attached device).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/device.hpp"
#include "console/screen.hpp"

namespace console {

constexpr int kEntryLimit = 255;
constexpr int kSignificantDigits = 16;

// ---- console state (screen.cpp) -------------------------------------------------------------

// Puts the console in its start-up state (blank model, colour 7, cursor hidden at line 1,
// column 1) with `device` behind it.
void attach(Device& device);
Device& device();
Screen& screen();

// Tells the device the program ends (it shows the last screen / writes the transcript tail).
void end_program();

// Shows the screen as it stands, the cursor hidden, before the program gets busy (an entry has
// ended, a calculation is about to start), so the user sees everything written so far.
void show_screen();

// ---- writing (screen.cpp) -------------------------------------------------------------------

void clear_screen();
void set_colour(int foreground);
// Writes a text under the fit rule: a text of up to 80 characters that does not fit on the
// rest of the screen line starts the next one.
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

// ---- number text (number_text.cpp) ----------------------------------------------------------

// The one number format of the screen: a sign character ("-" or blank) and the value rounded
// to 16 significant digits, in fixed notation or with a "D" exponent; no trailing blank.
std::string number_to_text(double value);

// ---- clock (clock.cpp) ----------------------------------------------------------------------

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};
using ClockSource = TimeOfDay (*)();

// The local time of day in seconds, to hundredths, rounded to single precision.
float seconds_since_midnight();
// Replaces the clock (tests); nullptr restores the system clock.
void set_clock_source(ClockSource source);

// ---- number reading (number_reading.cpp) ----------------------------------------------------

// Reads a number from the start of a text (decimal with blanks ignored, "&H"/"&O"/"&" bases,
// "E"/"D" exponents, type marks). Returns no value for an overflow or a type error.
std::optional<double> text_to_number(std::string_view text);

// ---- keyboard (line_editor.cpp) -------------------------------------------------------------

enum class LineForm {
  Entry,     // nothing after the prompt; Enter leaves the cursor at the edit position
  Question,  // "? " after the prompt; Enter ends the screen line
};

// Shows the prompt, lets the user edit one line and returns the text taken from it. Ctrl+C
// makes the break stop and throws ProgramEnd{kExitBreak}. End of input on an empty entry
// throws ProgramEnd{kExitInputEnded} in the entry form and is Enter otherwise.
std::u32string read_line(std::string_view prompt, LineForm form);

// Waits for any key and discards it. End of input throws ProgramEnd{kExitInputEnded}.
void wait_key();

}  // namespace console
