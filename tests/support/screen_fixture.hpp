// Readable expected-screen fixtures: an 80 × 25 text block, a colour map of the same size and
// the cursor, parsed from a text file and compared with any screen that can give its cells.
//
// The file format:
//   # comment lines start with '#' (blank lines are skipped too)
//   25 lines "|<80 characters>|"        the text, UTF-8
//   25 lines "|<80 map characters>|"    per cell its foreground colour as one hex digit 0-f,
//                                       or '.' for a blank cell whose colour is not compared
//   cursor: LINE COLUMN visible|hidden  LINE 1..25, COLUMN 1..81 (81: pending after column 80)
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace test_support {

constexpr int kFixtureLines = 25;
constexpr int kFixtureColumns = 80;
constexpr char kAnyColour = '.';

struct ExpectedScreen {
  std::array<std::u32string, kFixtureLines> text;  // each exactly 80 characters
  std::array<std::string, kFixtureLines> colours;  // each 80 map characters
  int cursor_line = 1;
  int cursor_column = 1;
  bool cursor_visible = false;
};

// What a screen shows in one cell.
struct ShownCell {
  char32_t character = U' ';
  int foreground = 0;
};

// Gives the cell at a line (1..25) and a column (1..80).
using CellAccessor = std::function<ShownCell(int line, int column)>;

struct ShownCursor {
  int line = 1;
  int column = 1;
  bool visible = false;
};

// Parses a fixture. Throws std::runtime_error naming the offending line of the text.
ExpectedScreen parse_expected_screen(std::string_view fixture_text);
// Reads and parses a fixture file; the error names the file.
ExpectedScreen load_expected_screen(const std::string& path);

// Empty when the screen matches: every character, the colour of every cell the map does not
// mark '.', and the cursor. Otherwise a report of each differing cell (up to a limit) and of
// the cursor, followed by the actual screen in the fixture format.
std::string compare_screen(const ExpectedScreen& expected, const CellAccessor& cells,
                           const ShownCursor& cursor);

// The screen in the fixture format, blank cells mapped to '.'. A help for writing fixtures:
// every line of it still has to be checked against what the screen should show.
std::string format_screen(const CellAccessor& cells, const ShownCursor& cursor);

// ---- rewriting fixtures for a deliberate change of the program's texts ----------------------

// Whether the tests rewrite the fixtures they compare with from what the program shows, instead
// of failing: the environment variable RESIDUO_UPDATE_FIXTURES set, and not to "0". Only
// fixtures that exist are rewritten; the change is then reviewed with git diff.
bool updating_fixtures();

// The fixture `old_fixture_text` made to show the screen: its comment lines before the first
// row kept, the shown text and cursor, and a colour map that keeps the old marks of every line
// whose text stayed the same (hand-checked marks, coloured blanks included). A line that changed
// gets the shown colours of its characters and of the blanks inside a text of one colour.
std::string rewritten_fixture(std::string_view old_fixture_text, const CellAccessor& cells,
                              const ShownCursor& cursor);

// A whole file as text, and a whole file written (throws std::runtime_error naming the path).
std::string read_text_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& text);

// UTF-8 of a text, and back (malformed bytes become U+FFFD).
std::string to_utf8(std::u32string_view text);
std::u32string from_utf8(std::string_view text);

}  // namespace test_support
