// Tests of the console operations on the screen model: the writing rules (pending column, new
// lines, scrolling of lines 1 to 24), the fit rule of print_text, print_line and print_number,
// texts beyond ASCII, colours and clear_screen; and the program's run with its end on the
// device.
#include <gtest/gtest.h>

#include <new>

#include <ostream>
#include <string>

#include "console/console.hpp"
#include "console/numbers.hpp"
#include "support/scripted_device.hpp"

namespace {

using console::screen;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { console::attach(device); }

  // The characters of a screen line as text (all texts here are ASCII).
  static std::string line_text(int line) {
    std::string text;
    for (int column = 1; column <= console::kScreenColumns; ++column)
      text += static_cast<char>(screen().at(line, column).character);
    return text;
  }
  static std::string cells(int line, int column, int count) {
    return line_text(line).substr(static_cast<std::size_t>(column - 1),
                                  static_cast<std::size_t>(count));
  }
  static std::string blank_line() { return std::string(console::kScreenColumns, ' '); }
  static void fill_line(int line, char c) {
    for (int column = 1; column <= console::kScreenColumns; ++column)
      screen().at(line, column).character = static_cast<unsigned char>(c);
  }
  static void place_cursor(int line, int column) {
    screen().line = line;
    screen().column = column;
  }
  static void expect_cursor(int line, int column) {
    EXPECT_EQ(screen().line, line);
    EXPECT_EQ(screen().column, column);
  }

  test_support::ScriptedDevice device;
};

// A text of `length` characters: "abc...zabc...", so a misplaced piece shows.
std::string letters(int length) {
  std::string text;
  for (int i = 0; i < length; ++i)
    text += static_cast<char>('a' + i % 26);
  return text;
}

TEST_F(ScreenTest, StartsBlankInColourSevenAtTheTopLeft) {
  expect_cursor(1, 1);
  EXPECT_EQ(screen().foreground, 7);
  EXPECT_FALSE(screen().cursor_visible);
  EXPECT_EQ(screen().at(25, 80), (console::Cell{U' ', 7, 0}));
}

TEST_F(ScreenTest, FullLineEndedGivesOneScreenLine) {
  console::print_line(letters(80));
  expect_cursor(2, 1);
  console::print_text("x");
  EXPECT_EQ(line_text(1), letters(80));
  EXPECT_EQ(cells(2, 1, 2), "x ");
  expect_cursor(2, 2);
}

TEST_F(ScreenTest, EmptyLineAtColumnOneGivesAnEmptyScreenLine) {
  console::print_line("");
  console::print_line("ab");
  EXPECT_EQ(line_text(1), blank_line());
  EXPECT_EQ(cells(2, 1, 3), "ab ");
  expect_cursor(3, 1);
}

TEST_F(ScreenTest, EmptyLineInThePendingPositionOnlyEndsTheLine) {
  console::print_text(letters(80));
  expect_cursor(1, 81);
  console::print_line("");
  expect_cursor(2, 1);
  console::print_line("next");
  EXPECT_EQ(cells(2, 1, 5), "next ");
}

TEST_F(ScreenTest, EmptyTextWritesNothingEvenWhenPending) {
  console::print_text(letters(80));
  console::print_text("");
  expect_cursor(1, 81);
  EXPECT_EQ(line_text(2), blank_line());
}

TEST_F(ScreenTest, WriteCharacterWrapsFromThePendingColumn) {
  place_cursor(1, 80);
  console::write_character(U'y');
  expect_cursor(1, 81);
  console::write_character(U'z');
  EXPECT_EQ(screen().at(1, 80).character, U'y');
  EXPECT_EQ(screen().at(2, 1).character, U'z');
  expect_cursor(2, 2);
}

TEST_F(ScreenTest, NewLineFromAnyColumnGoesToColumnOneOfTheNextLine) {
  for (const int column : {1, 40, 80, 81}) {
    place_cursor(3, column);
    console::new_line();
    expect_cursor(4, 1);
  }
}

// The fit rule: where a text starts and where the cursor ends, from a line full of dots.
struct FitCase {
  int column;  // cursor column on line 1 before print_text
  int length;
  int start_line, start_column;
  int end_line, end_column;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.length << " characters at column " << c.column;
}

class FitRule : public ScreenTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitRule, PlacesTheTextWhole) {
  const FitCase& c = GetParam();
  fill_line(1, '.');
  place_cursor(1, c.column);
  const std::string text = letters(c.length);
  console::print_text(text);

  expect_cursor(c.end_line, c.end_column);
  if (c.length == 0) {
    EXPECT_EQ(line_text(1), std::string(80, '.'));
    return;
  }
  // The text as it stands on the screen, from its start, wrapping at column 80.
  std::string shown;
  int line = c.start_line;
  int column = c.start_column;
  for (int i = 0; i < c.length; ++i) {
    if (column > console::kScreenColumns) {
      ++line;
      column = 1;
    }
    shown += static_cast<char>(screen().at(line, column++).character);
  }
  EXPECT_EQ(shown, text);
  // A text that moved to the next line leaves the rest of the old line as it was.
  if (c.start_line == 2 && c.column <= console::kScreenColumns) {
    EXPECT_EQ(cells(1, c.column, 81 - c.column), std::string(81 - c.column, '.'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FitRule,
    ::testing::Values(FitCase{1, 80, 1, 1, 1, 81},   // a full line leaves the cursor pending
                      FitCase{75, 7, 2, 1, 2, 8},    // c = 74: 6 cells left, 7 needed
                      FitCase{74, 7, 1, 74, 1, 81},  // c = 73: fits exactly
                      FitCase{81, 1, 2, 1, 2, 2},    // pending: any text starts the next line
                      FitCase{81, 80, 2, 1, 2, 81}, FitCase{41, 40, 1, 41, 1, 81},
                      FitCase{42, 40, 2, 1, 2, 41},
                      // longer than 80: from column 1, wrapping character by character
                      FitCase{1, 100, 1, 1, 2, 21}, FitCase{5, 100, 2, 1, 3, 21},
                      FitCase{81, 81, 2, 1, 3, 2}, FitCase{1, 255, 1, 1, 4, 16},
                      FitCase{30, 0, 1, 30, 1, 30}, FitCase{81, 0, 1, 81, 1, 81}));

// ---- texts beyond ASCII ---------------------------------------------------------------------

// The console's texts are UTF-8: a character takes one cell, however many bytes it is written
// with, and the fit rule counts characters.
struct AccentedCase {
  const char* label;
  int column;  // cursor column on line 1 before print_text / print_line
  std::string text;
  bool line;             // print_line, not print_text
  std::u32string cells;  // from the text's first cell on
  int start_line, start_column;
  int end_line, end_column;
};

void PrintTo(const AccentedCase& c, std::ostream* os) {
  *os << c.label;
}

class AccentedText : public ScreenTest, public ::testing::WithParamInterface<AccentedCase> {};

TEST_P(AccentedText, TakesOneCellPerCharacter) {
  const AccentedCase& c = GetParam();
  place_cursor(1, c.column);
  if (c.line) {
    console::print_line(c.text);
  } else {
    console::print_text(c.text);
  }
  for (std::size_t i = 0; i < c.cells.size(); ++i) {
    const int column = c.start_column + static_cast<int>(i);
    EXPECT_EQ(screen().at(c.start_line, column).character, c.cells[i]) << "column " << column;
  }
  EXPECT_EQ(screen().at(c.start_line, c.start_column + static_cast<int>(c.cells.size())).character,
            U' ');
  expect_cursor(c.end_line, c.end_column);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AccentedText,
    ::testing::Values(
        AccentedCase{"Italian", 1, "non \xc3\xa8 pi\xc3\xb9", false, U"non \u00e8 pi\u00f9", 1, 1,
                     1, 10},
        AccentedCase{"ItalianLine", 1, "non \xc3\xa8 pi\xc3\xb9", true, U"non \u00e8 pi\u00f9", 1,
                     1, 2, 1},
        // Eight characters, sixteen bytes: they fit the eight cells left.
        AccentedCase{"FitsByCharacters", 73,
                     "\xc3\xa0\xc3\xa8\xc3\xac\xc3\xb2\xc3\xb9\xc3\xa9\xc3\xa0\xc3\xa8", false,
                     U"\u00e0\u00e8\u00ec\u00f2\u00f9\u00e9\u00e0\u00e8", 1, 73, 1, 81},
        AccentedCase{"MovesByCharacters", 74,
                     "\xc3\xa0\xc3\xa8\xc3\xac\xc3\xb2\xc3\xb9\xc3\xa9\xc3\xa0\xc3\xa8", false,
                     U"\u00e0\u00e8\u00ec\u00f2\u00f9\u00e9\u00e0\u00e8", 2, 1, 2, 9},
        // Three bytes and four: one cell each.
        AccentedCase{"EuroAndMore", 1, "5 \xe2\x82\xac, \xf0\x9d\x90\x80", false,
                     U"5 \u20ac, \U0001D400", 1, 1, 1, 7},
        // Bytes that are no UTF-8 are one "?" for the run that belongs together.
        AccentedCase{"NoUtf8", 1,
                     "a\xe9"
                     "b\xe2\x82"
                     "c",
                     false, U"a?b?c", 1, 1, 1, 6}),
    [](const ::testing::TestParamInfo<AccentedCase>& param_info) {
      return std::string(param_info.param.label);
    });

TEST_F(ScreenTest, LongLineWrapsThenEnds) {
  console::print_line(letters(81));
  EXPECT_EQ(line_text(1), letters(80));
  EXPECT_EQ(cells(2, 1, 2), "c ");  // the 81st letter
  expect_cursor(3, 1);
}

TEST_F(ScreenTest, PrintNumberWritesTextAndBlank) {
  place_cursor(1, 17);
  console::print_number(3);
  EXPECT_EQ(cells(1, 16, 5), "  3  ");
  EXPECT_EQ(screen().at(1, 17).character, U' ');
  EXPECT_EQ(screen().at(1, 18).character, U'3');
  expect_cursor(1, 20);
}

struct NumberFitCase {
  double value;
  int column;
  int start_line, start_column;
  int end_line, end_column;
};

void PrintTo(const NumberFitCase& c, std::ostream* os) {
  *os << c.value << " at column " << c.column;
}

class PrintNumberFit : public ScreenTest, public ::testing::WithParamInterface<NumberFitCase> {};

// The trailing blank counts for the fit.
TEST_P(PrintNumberFit, FitsTheTextWithItsBlank) {
  const NumberFitCase& c = GetParam();
  fill_line(1, '.');
  place_cursor(1, c.column);
  console::print_number(c.value);
  const std::string text = console::number_to_text(c.value) + " ";
  EXPECT_EQ(cells(c.start_line, c.start_column, static_cast<int>(text.size())), text);
  expect_cursor(c.end_line, c.end_column);
  if (c.start_line == 2) {
    EXPECT_EQ(cells(1, c.column, 81 - c.column), std::string(81 - c.column, '.'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PrintNumberFit,
    ::testing::Values(NumberFitCase{3, 17, 1, 17, 1, 20},  // " 3 " in columns 17 to 19
                      NumberFitCase{3, 79, 2, 1, 2, 4},    // c = 78: 2 cells for 3 characters
                      NumberFitCase{3, 78, 1, 78, 1, 81},
                      NumberFitCase{15, 78, 2, 1, 2, 5},  // " 15" would fit, " 15 " does not
                      NumberFitCase{-0.5, 77, 1, 77, 1, 81}));

TEST_F(ScreenTest, WrittenCellsTakeTheCurrentColours) {
  console::print_text("ab");
  console::set_colour(12);
  console::print_text("cd");
  console::set_colour(10);
  console::print_line("e");
  const std::uint8_t expected[] = {7, 7, 12, 12, 10};
  for (int column = 1; column <= 5; ++column) {
    EXPECT_EQ(screen().at(1, column).foreground, expected[column - 1]) << column;
    EXPECT_EQ(screen().at(1, column).background, 0) << column;
  }
  // set_colour leaves what is already on the screen alone, blanks included
  EXPECT_EQ(screen().at(1, 6).foreground, 7);
}

// Lines 1 to 24 as "line 1" ... "line 24", line 25 as "status", cursor at the end of line 24.
class ScrollTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (int line = 1; line <= console::kTextLines; ++line) {
      place_cursor(line, 1);
      console::print_text("line " + std::to_string(line));
    }
    for (int column = 1; column <= 6; ++column)
      screen().at(25, column).character = static_cast<unsigned char>("status"[column - 1]);
    status_line = screen().lines[24];
    console::set_colour(14);
  }
  void expect_scrolled_once() {
    for (int line = 1; line <= 23; ++line)
      EXPECT_EQ(cells(line, 1, 8), ("line " + std::to_string(line + 1) + "   ").substr(0, 8));
    EXPECT_EQ(screen().lines[24], status_line);
    ASSERT_EQ(device.scrolled_off.size(), 1U);
    EXPECT_EQ(device.scrolled_off[0][0].character, U'l');
    EXPECT_EQ(device.scrolled_off[0][5].character, U'1');
    EXPECT_EQ(device.scrolled_off[0][6].character, U' ');
  }
  console::ScreenLine status_line;
};

TEST_F(ScrollTest, NewLineOnLine24ScrollsTheTextArea) {
  console::new_line();
  expect_scrolled_once();
  for (int column = 1; column <= 80; ++column)
    EXPECT_EQ(screen().at(24, column), (console::Cell{U' ', 14, 0})) << column;
  expect_cursor(24, 1);
}

TEST_F(ScrollTest, WrapOnLine24ScrollsTheTextArea) {
  place_cursor(24, 81);
  console::write_character(U'w');
  expect_scrolled_once();
  EXPECT_EQ(screen().at(24, 1), (console::Cell{U'w', 14, 0}));
  EXPECT_EQ(screen().at(24, 2), (console::Cell{U' ', 14, 0}));
  expect_cursor(24, 2);
}

TEST_F(ScrollTest, OutputNeverReachesLine25) {
  place_cursor(24, 1);
  for (int i = 0; i < 30; ++i)
    console::print_line(letters(80));
  EXPECT_EQ(screen().lines[24], status_line);
  EXPECT_EQ(line_text(24), blank_line());
  EXPECT_EQ(line_text(23), letters(80));
  EXPECT_EQ(device.scrolled_off.size(), 30U);
  expect_cursor(24, 1);
}

TEST_F(ScreenTest, ClearScreenBlanksAllLinesInTheCurrentColours) {
  fill_line(1, 'x');
  fill_line(24, 'y');
  fill_line(25, 'z');
  place_cursor(12, 40);
  console::set_colour(11);
  console::clear_screen();
  EXPECT_EQ(device.clears, 1);
  expect_cursor(1, 1);
  for (int line = 1; line <= console::kScreenLines; ++line)
    for (int column = 1; column <= console::kScreenColumns; ++column)
      ASSERT_EQ(screen().at(line, column), (console::Cell{U' ', 11, 0})) << line << ' ' << column;
  // The colour stays for what follows.
  console::print_text("r");
  EXPECT_EQ(screen().at(1, 1), (console::Cell{U'r', 11, 0}));
}

// ---- the program's run ----------------------------------------------------------------------

struct RunCase {
  const char* name;
  void (*body)();
  bool end_fails;
  int status;
  int signal = 0;          // the signal the process is to end by
  bool input_cut = false;  // the device cut the input unheard
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class RunProgram : public testing::TestWithParam<RunCase> {};

// The device sees the end of the program however the body ended, and a last screen that could
// not be written decides the status.
TEST_P(RunProgram, EndsOnTheDeviceWithTheStatus) {
  const RunCase& c = GetParam();
  test_support::ScriptedDevice device;
  if (c.end_fails) device.end_failure = console::kExitOutputFailed;
  device.cut_input = c.input_cut;
  const console::ProgramEnd end = console::run_program(device, c.body);
  EXPECT_EQ(end.status, c.status);
  EXPECT_EQ(end.signal, c.signal);
  EXPECT_EQ(device.endings, 1);
}

void returns() {
  console::print_text("done");
}
void breaks() {
  throw console::ProgramEnd{console::kExitBreak};
}
void runs_out_of_memory() {
  throw std::bad_alloc();
}
// As a device ends the program for a signal whose usual effect ends the process (SIGQUIT).
constexpr int kQuit = 3;
void quits() {
  throw console::ProgramEnd{128 + kQuit, kQuit};
}

const RunCase kRunCases[] = {
    {"BodyReturns", returns, false, console::kExitDeclined},
    {"BodyEndsTheProgram", breaks, false, console::kExitBreak},
    {"LastScreenLostAfterReturn", returns, true, console::kExitOutputFailed},
    {"LastScreenLostAfterAnEnd", breaks, true, console::kExitOutputFailed},
    {"SignalEndsTheProcess", quits, false, 128 + kQuit, kQuit},
    {"SignalOutlastsALostLastScreen", quits, true, console::kExitOutputFailed, kQuit},
    {"OutOfMemory", runs_out_of_memory, false, console::kExitOutOfMemory},
    // Input cut unheard turns a normal end into a data error, and changes no other end.
    {"CutInputMakesTheDeclineAnError", returns, false, console::kExitDataError, 0, true},
    {"CutInputLeavesTheBreak", breaks, false, console::kExitBreak, 0, true},
    {"CutInputLeavesTheLostLastScreen", returns, true, console::kExitOutputFailed, 0, true},
};

// No memory left is told on standard error once the device has ended.
TEST(RunProgramOutOfMemory, ToldAfterTheDeviceEnded) {
  test_support::ScriptedDevice device;
  testing::internal::CaptureStderr();
  const console::ProgramEnd end = console::run_program(device, runs_out_of_memory);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "residuo: " + std::string(console::messages::kOutOfMemory) + "\n");
  EXPECT_EQ(end.status, console::kExitOutOfMemory);
  EXPECT_EQ(device.endings, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunProgram, testing::ValuesIn(kRunCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
