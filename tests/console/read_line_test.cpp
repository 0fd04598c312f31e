// read_line on the screen model with a scripted device: the entry drawn after its prompt, the
// cursor, "Redo from start", the end of input, the break stop, the key wait, and arbitrary key
// streams.
#include "console/read_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/characters.hpp"
#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "key_script.hpp"
#include "support/scripted_device.hpp"
#include "support/test_seed.hpp"

namespace console {
namespace {

using test_support::ScriptedDevice;

// A screen line's characters without its trailing blanks.
std::u32string line_text(int line) {
  std::u32string text;
  for (const Cell& cell : screen().lines[static_cast<std::size_t>(line - 1)])
    text += cell.character;
  while (!text.empty() && text.back() == U' ')
    text.pop_back();
  return text;
}

// ---- read_line on the screen model ----------------------------------------------------------

class ReadLine : public testing::Test {
 protected:
  void SetUp() override { attach(device); }

  void script(std::u32string_view text) {
    for (const Key& key : keys(text))
      device.add(key);
  }
  // Runs read_line and returns its status when it ends the program, -1 otherwise.
  int status_of(std::string_view prompt, LineForm form) {
    try {
      returned = read_line(prompt, form);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }
  static void expect_cursor(int line, int column) {
    EXPECT_EQ(screen().line, line);
    EXPECT_EQ(screen().column, column);
  }

  ScriptedDevice device;
  std::u32string returned;
};

TEST_F(ReadLine, EntryFormLeavesCursorAfterText) {
  script(U"123\n");
  returned = read_line(" introdurre x : ", LineForm::Entry);
  EXPECT_EQ(returned, U"123");
  EXPECT_EQ(line_text(1), U" introdurre x : 123");
  expect_cursor(1, 20);
  EXPECT_FALSE(screen().cursor_visible);
}

TEST_F(ReadLine, QuestionFormAddsQuestionMarkAndEndsLine) {
  script(U"s\n");
  returned = read_line(" ", LineForm::Question);
  EXPECT_EQ(returned, U"s");
  EXPECT_EQ(line_text(1), U" ? s");
  expect_cursor(2, 1);
  EXPECT_FALSE(screen().cursor_visible);
}

TEST_F(ReadLine, EntryFormLeavesCursorAtEditPosition) {
  script(U"12345<L><L>\n");
  returned = read_line("p: ", LineForm::Entry);
  EXPECT_EQ(returned, U"12345");
  expect_cursor(1, 7);
}

TEST_F(ReadLine, EnterAloneGivesEmptyText) {
  script(U"\n");
  returned = read_line("p: ", LineForm::Entry);
  EXPECT_TRUE(returned.empty());
  expect_cursor(1, 4);
}

TEST_F(ReadLine, ReturnsTakenText) {
  script(U"  \"12 \"  \n");
  returned = read_line("p: ", LineForm::Entry);
  EXPECT_EQ(returned, U"12 ");
}

// Editing shows on the screen at once; cells the entry gave up are blanked in the current
// colour; the prompt keeps its cells.
TEST_F(ReadLine, ScreenFollowsEditsAndBlanksFreedCells) {
  set_colour(12);
  script(U"abcdef<Home><Del><Del><End><Ins><L>X\n");
  returned = read_line("> ", LineForm::Entry);
  EXPECT_EQ(returned, U"cdeX");
  EXPECT_EQ(line_text(1), U"> cdeX");
  for (int column = 1; column <= 8; ++column) {
    EXPECT_EQ(screen().at(1, column).foreground, 12) << "column " << column;
  }
  EXPECT_EQ(screen().at(1, 7), (Cell{U' ', 12, 0}));
  EXPECT_EQ(screen().at(1, 8), (Cell{U' ', 12, 0}));
}

TEST_F(ReadLine, CursorShownAtEditPositionWithModeShape) {
  script(U"ab<L><Ins>x<F1>\n");
  returned = read_line("> ", LineForm::Entry);
  using C = ScriptedDevice::ShownCursor;
  const std::vector<C> expected = {
      {1, 3, true, CursorShape::Underline},
      {1, 4, true, CursorShape::Underline},
      {1, 5, true, CursorShape::Underline},
      {1, 4, true, CursorShape::Underline},
      {1, 4, true, CursorShape::Block},
      {1, 5, true, CursorShape::Block},
      {1, 5, true, CursorShape::Block},
      // Enter: shown once more without the cursor, before the program goes on with the text.
      {1, 5, false, CursorShape::Block},
  };
  EXPECT_EQ(device.shown_cursors, expected);
  EXPECT_EQ(device.reads + 1, device.shows);  // shown before every key and at the end
  EXPECT_EQ(line_text(1), U"> axb");
  EXPECT_FALSE(screen().cursor_visible);
}

TEST_F(ReadLine, BeepsGoToTheDevice) {
  script(U"a<Up><^Z>b\n");
  returned = read_line("", LineForm::Entry);
  EXPECT_EQ(device.beeps, 2);
  EXPECT_EQ(line_text(1), U"ab");
}

TEST_F(ReadLine, EntryWrapsPastColumn80) {
  const std::u32string hundred(100, U'7');
  script(hundred + U"\n");
  returned = read_line(" introdurre q = ", LineForm::Entry);
  EXPECT_EQ(returned, hundred);
  EXPECT_EQ(line_text(1), U" introdurre q = " + std::u32string(64, U'7'));
  EXPECT_EQ(line_text(2), std::u32string(36, U'7'));
  expect_cursor(2, 37);
}

// An entry ending in column 80 leaves the cursor pending, so one new line ends it without an
// empty line; while editing, the cursor stands where the next character goes.
TEST_F(ReadLine, EntryEndingInColumn80LeavesCursorPending) {
  script(std::u32string(64, U'5') + U"\n");
  returned = read_line(" introdurre q = ", LineForm::Entry);
  expect_cursor(1, 81);
  const auto& shown = device.shown_cursors;
  ASSERT_GE(shown.size(), 2U);
  EXPECT_EQ(shown[shown.size() - 2], (ScriptedDevice::ShownCursor{2, 1, true}));
  print_line("");
  expect_cursor(2, 1);
}

TEST_F(ReadLine, BackspaceAcrossLineBoundary) {
  script(std::u32string(82, U'1') + U"<BS><BS><BS>\n");
  returned = read_line("", LineForm::Entry);
  EXPECT_EQ(returned, std::u32string(79, U'1'));
  EXPECT_EQ(line_text(1), std::u32string(79, U'1'));
  EXPECT_EQ(line_text(2), U"");
  expect_cursor(1, 80);
}

// A prompt that fills its line leaves the entry's start pending; the entry begins on the next
// line, and Enter on the empty entry keeps the pending cursor.
TEST_F(ReadLine, PromptFillingLineStartsEntryOnNextLine) {
  const std::string prompt(80, '>');
  script(U"ab\n");
  returned = read_line(prompt, LineForm::Entry);
  EXPECT_EQ(line_text(1), std::u32string(80, U'>'));
  EXPECT_EQ(line_text(2), U"ab");
  expect_cursor(2, 3);

  attach(device);
  script(U"\n");
  returned = read_line(prompt, LineForm::Entry);
  EXPECT_EQ(line_text(2), U"");
  expect_cursor(1, 81);
}

class ReadLineAtBottom : public ReadLine {
 protected:
  void SetUp() override {
    ReadLine::SetUp();
    print_line("top");
    for (int line = 2; line < kTextLines; ++line)
      new_line();
  }
};

// The text area scrolls when the entry runs past line 24; the entry's start moves up with it,
// so later edits still draw in the right cells, and line 25 is never touched.
TEST_F(ReadLineAtBottom, EntryScrollsTheScreen) {
  screen().at(25, 1).character = U'#';
  script(std::u32string(100, U'9') + U"<Esc>x\n");
  returned = read_line("p: ", LineForm::Entry);
  EXPECT_EQ(returned, U"x");
  ASSERT_EQ(device.scrolled_off.size(), 1U);
  EXPECT_EQ(device.scrolled_off[0][0].character, U't');
  EXPECT_EQ(line_text(1), U"");
  EXPECT_EQ(line_text(23), U"p: x");
  EXPECT_EQ(line_text(24), U"");
  EXPECT_EQ(line_text(25), U"#");
  expect_cursor(23, 5);
}

// Filling line 24 to column 80 does not scroll yet: the cursor waits pending at column 81.
TEST_F(ReadLineAtBottom, FullLastLineWaitsPendingUntilNextCharacter) {
  script(std::u32string(77, U'9'));
  device.add(named_key(KeyCode::EndOfInput));
  returned = read_line("p: ", LineForm::Entry);
  EXPECT_TRUE(device.scrolled_off.empty());
  const auto& shown = device.shown_cursors;
  ASSERT_GE(shown.size(), 2U);
  EXPECT_EQ(shown[shown.size() - 2], (ScriptedDevice::ShownCursor{24, 81, true}));
  expect_cursor(24, 81);
  EXPECT_EQ(line_text(1), U"top");
}

TEST_F(ReadLine, Character256Beeps) {
  const std::u32string full(255, U'x');
  script(full + U"y\n");
  returned = read_line("", LineForm::Entry);
  EXPECT_EQ(returned, full);
  EXPECT_EQ(device.beeps, 1);
  EXPECT_EQ(device.fulls, 1);  // for the limit: a pipe tells it
  EXPECT_EQ(line_text(4), std::u32string(15, U'x'));
  EXPECT_EQ(line_text(5), U"");
  expect_cursor(4, 16);
}

TEST_F(ReadLine, NonAsciiCharacterTakesOneCell) {
  script(U"\u20ac5\u00e9<L><BS>\n");
  returned = read_line("p: ", LineForm::Entry);
  EXPECT_EQ(returned, U"\u20ac\u00e9");
  EXPECT_EQ(screen().at(1, 4).character, U'\u20ac');
  EXPECT_EQ(screen().at(1, 5).character, U'\u00e9');
  EXPECT_EQ(screen().at(1, 6).character, U' ');
  expect_cursor(1, 5);
}

// A refused entry: "Redo from start" on the line below the whole entry, and the prompt again.
struct RedoCase {
  const char* name;
  std::string_view prompt;
  LineForm form;
  std::u32string typed;
  std::u32string taken;               // what read_line returns in the end
  std::vector<std::u32string> lines;  // the screen's lines from line 1
  int cursor_line;
  int cursor_column;
};

void PrintTo(const RedoCase& c, std::ostream* os) {
  *os << c.name;
}

const RedoCase kRedoCases[] = {
    {"EntryForm",
     "p: ",
     LineForm::Entry,
     U"1,2\n\"12\"x\n5\n",
     U"5",
     {U"p: 1,2", U"Redo from start", U"p: \"12\"x", U"Redo from start", U"p: 5"},
     5,
     5},
    {"QuestionForm",
     " ",
     LineForm::Question,
     U"1,2\nn\n",
     U"n",
     {U" ? 1,2", U"", U"Redo from start", U" ? n"},
     5,
     1},
    // Enter with the edit position back on the first of two lines.
    {"BelowEntryEditedBack",
     "p: ",
     LineForm::Entry,
     U"1," + std::u32string(98, U'3') + U"<Home>\n7\n",
     U"7",
     {U"p: 1," + std::u32string(75, U'3'), std::u32string(23, U'3'), U"Redo from start", U"p: 7"},
     4,
     5},
};

class RedoFromStart : public ReadLine, public testing::WithParamInterface<RedoCase> {};

TEST_P(RedoFromStart, GoesBelowTheEntryAndAsksAgain) {
  const RedoCase& c = GetParam();
  script(c.typed);
  returned = read_line(c.prompt, c.form);
  EXPECT_EQ(returned, c.taken);
  for (std::size_t k = 0; k < c.lines.size(); ++k)
    EXPECT_EQ(line_text(static_cast<int>(k) + 1), c.lines[k]) << "line " << k + 1;
  EXPECT_EQ(line_text(static_cast<int>(c.lines.size()) + 1), U"");
  expect_cursor(c.cursor_line, c.cursor_column);
}

std::string redo_case_name(const testing::TestParamInfo<RedoCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RedoFromStart, testing::ValuesIn(kRedoCases), redo_case_name);

TEST_F(ReadLine, EndOfInputEndsCutEntry) {
  script(U"12<EOF>");
  EXPECT_EQ(status_of("p: ", LineForm::Entry), -1);
  EXPECT_EQ(returned, U"12");
  expect_cursor(1, 6);
}

TEST_F(ReadLine, EndOfInputOnEmptyEntryEndsProgram) {
  script(U"12<Esc>");
  EXPECT_EQ(status_of("p: ", LineForm::Entry), kExitInputEnded);
  EXPECT_FALSE(screen().cursor_visible);
}

TEST_F(ReadLine, EndOfInputAfterRefusedEntryEndsProgram) {
  script(U"1,2");
  EXPECT_EQ(status_of("p: ", LineForm::Entry), kExitInputEnded);
  EXPECT_EQ(line_text(2), U"Redo from start");
  EXPECT_EQ(line_text(3), U"p:");
}

TEST_F(ReadLine, EndOfInputAnswersQuestion) {
  EXPECT_EQ(status_of(" ", LineForm::Question), -1);
  EXPECT_TRUE(returned.empty());
  EXPECT_EQ(line_text(1), U" ?");
  expect_cursor(2, 1);

  attach(device);
  script(U"n");
  EXPECT_EQ(status_of(" ", LineForm::Question), -1);
  EXPECT_EQ(returned, U"n");
  expect_cursor(2, 1);
}

// ---- the break stop -------------------------------------------------------------------------

TEST_F(ReadLine, BreakStop) {
  set_colour(14);
  script(U"1234<Home><^C>ab");
  device.add_during_pause(character_key(U'c'));
  device.add_when_waiting(character_key(U'z'));
  device.add_when_waiting(character_key(U'9'));
  EXPECT_EQ(status_of("p: ", LineForm::Entry), kExitBreak);
  EXPECT_EQ(line_text(1), U"p: 1234*Break*");
  EXPECT_EQ(line_text(2), U"Hit any key to return to system");
  EXPECT_EQ(screen().at(2, 1).foreground, 14);
  expect_cursor(3, 1);
  EXPECT_FALSE(screen().cursor_visible);
  EXPECT_EQ(device.discarded, 3U);  // a and b before the pause, c during it
  EXPECT_EQ(device.taken.back(), character_key(U'z'));
  EXPECT_EQ(device.keys_left(), 1U);
  ASSERT_EQ(device.pauses.size(), 1U);
  EXPECT_GE(device.pauses[0].count(), 300);
  EXPECT_LE(device.pauses[0].count(), 500);
  EXPECT_FALSE(device.shown_cursors.back().visible);
}

TEST_F(ReadLine, BreakStopEndsOnEndOfInput) {
  script(U"<^C>");
  EXPECT_EQ(status_of("p: ", LineForm::Question), kExitBreak);
  EXPECT_EQ(line_text(1), U"p: ? *Break*");
  EXPECT_EQ(line_text(2), U"Hit any key to return to system");
}

// On the last line of the text area the break texts run on into line 25.
TEST_F(ReadLineAtBottom, BreakStopRunsIntoLine25) {
  script(U"12<^C>");
  EXPECT_EQ(status_of("p: ", LineForm::Entry), kExitBreak);
  EXPECT_EQ(line_text(23), U"p: 12*Break*");
  EXPECT_EQ(line_text(24), U"Hit any key to return to system");
  EXPECT_EQ(line_text(25), U"");
  expect_cursor(25, 1);
}

// ---- wait_key -------------------------------------------------------------------------------

TEST_F(ReadLine, WaitKeyTakesKeyAlreadyPressed) {
  print_text("abc");
  script(U"xy");
  wait_key();
  EXPECT_EQ(device.keys_left(), 1U);
  EXPECT_EQ(device.taken, (std::vector<Key>{character_key(U'x')}));
  ASSERT_EQ(device.shown_cursors.size(), 1U);
  EXPECT_FALSE(device.shown_cursors[0].visible);
  EXPECT_EQ(line_text(1), U"abc");
  expect_cursor(1, 4);
}

TEST_F(ReadLine, WaitKeyTakesAnyKey) {
  script(U"<F5><Up><Esc>");
  wait_key();
  wait_key();
  wait_key();
  EXPECT_EQ(device.keys_left(), 0U);
  EXPECT_EQ(line_text(1), U"");
}

TEST_F(ReadLine, WaitKeyAtEndOfInputEndsProgram) {
  try {
    wait_key();
    ADD_FAILURE() << "wait_key returned at the end of input";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kExitInputEnded);
  }
}

// ---- arbitrary key streams ------------------------------------------------------------------

// Random keys (no Ctrl+C, nothing that gets the entry refused) end with Enter, with the prompt
// at the top or near the bottom of the text area. The screen must show the prompt (moved up by
// the lines that scrolled off) followed by exactly the entry the key table gives and blanks,
// and the cursor must stay on the text area at every wait. RESIDUO_TEST_SEED replays a failure.
class RandomKeys : public ReadLine, public testing::WithParamInterface<int> {};

TEST_P(RandomKeys, KeepScreenAndEntryConsistent) {
  const int prompt_line = GetParam();
  const std::vector<Key> pool = keys(
      U"ab 9\u20ac<L><R><Home><End><BS><Del><Ins><Tab><Esc><CL><CR><CE><Up><F2><^K><^N><^B>"
      U"<^F><^E><^U><^R><^Q>");
  const std::uint64_t seed = test_support::test_seed();
  SCOPED_TRACE("RESIDUO_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int round = 0; round < 200; ++round) {
    device = ScriptedDevice{};
    attach(device);
    for (int line = 1; line < prompt_line; ++line)
      new_line();
    LineEntry expected;
    const int count = std::uniform_int_distribution<int>(0, 600)(random);
    for (int i = 0; i < count; ++i) {
      // Mostly characters, so long entries are reached.
      const Key key = random() % 3 == 0 ? pool[random() % pool.size()] : character_key(U'x');
      device.add(key);
      apply(expected, key);
    }
    device.add(named_key(KeyCode::Enter));
    (void)read_line("> ", LineForm::Entry);
    for (const auto& shown : device.shown_cursors) {
      ASSERT_TRUE(shown.line >= 1 && shown.line <= kTextLines) << "round " << round;
      ASSERT_TRUE(shown.column >= 1 && shown.column <= kScreenColumns + 1) << "round " << round;
    }
    std::u32string on_screen;
    for (const ScreenLine& line : screen().lines) {
      for (const Cell& cell : line)
        on_screen += cell.character;
    }
    const int shown_line = prompt_line - static_cast<int>(device.scrolled_off.size());
    ASSERT_GE(shown_line, 1);
    std::u32string drawn(static_cast<std::size_t>((shown_line - 1) * kScreenColumns), U' ');
    drawn += U"> ";
    drawn += expected.view();
    drawn.resize(on_screen.size(), U' ');
    ASSERT_EQ(on_screen, drawn) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(PromptLine, RandomKeys, testing::Values(1, 22, kTextLines));

// ---- the entry drawn edit by edit -----------------------------------------------------------

// A device that checks, at every wait for a key during an entry, the screen the console drew
// edit by edit against the same screen drawn whole from the key table's entry: the screen as it
// was when the entry began, moved up by the lines that have scrolled off since, then the entry
// from its first cell, and blanks where it once reached and no longer does. The cursor must
// stand where the next character goes, in the shape of the mode. (One entry per device: no
// refused entries, no break stop.)
class WholeDrawingCheck : public ScriptedDevice {
 public:
  Key read_key() override {
    const Key key = ScriptedDevice::read_key();
    apply(model_, key);
    reach_ = std::max(reach_, model_.length);
    ++keys_taken_;
    return key;
  }

  void show(const Screen& shown) override {
    ScriptedDevice::show(shown);
    if (!shown.cursor_visible) return;  // not a wait of the entry
    if (!started_) {
      started_ = true;
      before_ = shown;
      scrolls_before_ = scrolled_off.size();
      first_cell_ = (shown.line - 1) * kScreenColumns + shown.column - 1;
    }
    ++checks;
    if (!mismatch.empty()) return;  // the first difference is the one to read
    const auto scrolls = static_cast<int>(scrolled_off.size() - scrolls_before_);
    const Cell blank{U' ', shown.foreground, shown.background};
    Screen expected = before_;
    for (int k = 0; k < scrolls; ++k) {
      for (int line = 0; line + 1 < kTextLines; ++line)
        expected.lines[static_cast<std::size_t>(line)] =
            expected.lines[static_cast<std::size_t>(line + 1)];
      expected.lines[kTextLines - 1].fill(blank);
    }
    const int first = first_cell_ - scrolls * kScreenColumns;
    for (int i = 0; i < reach_; ++i) {
      const int cell = first + i;
      const char32_t c = i < model_.length ? model_.text[static_cast<std::size_t>(i)] : U' ';
      expected.at(cell / kScreenColumns + 1, cell % kScreenColumns + 1) =
          Cell{cell_character(c), shown.foreground, shown.background};
    }
    // Past the text area the cursor waits pending after the last cell.
    int cursor = first + model_.position;
    int cursor_column = cursor % kScreenColumns + 1;
    if (cursor / kScreenColumns + 1 > kTextLines) {
      --cursor;
      cursor_column = cursor % kScreenColumns + 2;
    }
    const ShownCursor expected_cursor{cursor / kScreenColumns + 1, cursor_column, true,
                                      model_.insert ? CursorShape::Block : CursorShape::Underline};
    const ShownCursor shown_cursor{shown.line, shown.column, true, shown.cursor_shape};
    const std::string after = "after " + std::to_string(keys_taken_) + " keys: ";
    if (!(shown_cursor == expected_cursor)) {
      mismatch = after + "cursor at " + std::to_string(shown.line) + "," +
                 std::to_string(shown.column) + ", expected " +
                 std::to_string(expected_cursor.line) + "," +
                 std::to_string(expected_cursor.column);
    }
    for (int line = 1; line <= kScreenLines && mismatch.empty(); ++line) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& got = shown.at(line, column);
        const Cell& want = expected.at(line, column);
        if (got == want) continue;
        mismatch = after + "cell " + std::to_string(line) + "," + std::to_string(column) +
                   " shows U+" + std::to_string(static_cast<unsigned>(got.character)) +
                   " in colour " + std::to_string(got.foreground) + ", expected U+" +
                   std::to_string(static_cast<unsigned>(want.character)) + " in colour " +
                   std::to_string(want.foreground);
        break;
      }
    }
  }

  int checks = 0;
  std::string mismatch;  // the first difference, empty while there is none

 private:
  LineEntry model_;
  int reach_ = 0;  // the longest the entry has been
  int keys_taken_ = 0;
  bool started_ = false;
  Screen before_{};
  std::size_t scrolls_before_ = 0;
  int first_cell_ = 0;  // of the entry's first character, counted from line 1, column 1
};

// Runs one entry on a checking device: the prompt at `prompt_line`, in colour `colour`,
// optionally on a screen whose lines below hold dots (which no drawing of the entry may touch
// beyond where the entry reaches). Returns the device for its findings.
void read_checked(WholeDrawingCheck& device, int prompt_line, std::string_view prompt,
                  const std::vector<Key>& typed, int colour, bool dots_below) {
  attach(device);
  set_colour(3);
  if (dots_below) {
    for (int line = prompt_line; line <= kScreenLines; ++line)
      for (int column = 1; column <= kScreenColumns; ++column)
        screen().at(line, column) = Cell{U'.', 3, 0};
  }
  screen().line = prompt_line;
  screen().column = 1;
  set_colour(colour);
  for (const Key& key : typed)
    device.add(key);
  device.add(named_key(KeyCode::Enter));
  (void)read_line(prompt, LineForm::Entry);
}

struct DrawingCase {
  const char* name;
  int prompt_line;
  std::string prompt;
  std::u32string typed;
  bool dots_below;
};

void PrintTo(const DrawingCase& c, std::ostream* os) {
  *os << c.name;
}

std::u32string repeated(char32_t c, int count) {
  return std::u32string(static_cast<std::size_t>(count), c);
}

const DrawingCase kDrawingCases[] = {
    {"TypedToTheEnd", 1, "> ", repeated(U'7', 120), false},
    {"InsertInTheMiddle", 1, "> ", U"abcdef<L><L><L><Ins>XYZ<Home><Ins>12<End>.", false},
    {"DeleteAndBackspace", 1, "> ", U"abcdefgh<Home><Del><R><BS><End><BS><BS><L><L><Del><Home><BS>",
     false},
    {"HomeEndAndArrows", 1, "> ", U"ab cd<Home><R><R>Z<End><R><R>q<CL><CL>x<CR>y<L><R>", false},
    {"OverlongEntry", 1, "> ", repeated(U'9', 260) + U"<Home><Ins>1<L><Del><End><BS>", false},
    {"WrapAtTheScreenEdge", 1,
     " introdurre q = ", repeated(U'5', 63) + U"ab<L><L><Ins>xy<Del><BS><BS><R><R>z", false},
    {"ScrollingAtTheBottom", kTextLines,
     "p: ", repeated(U'3', 200) + U"<Home><Del><Ins>44<Esc>abc" + repeated(U'6', 100), false},
    {"PromptFillingTheLastLine", kTextLines, std::string(80, '>'), U"abc<BS><BS><BS>x<BS>yz",
     false},
    {"TabsAndRemovals", 1, "> ", U"ab<Tab>cd<Tab><Home><R><Ins><Tab><^E>xy<Esc>z<Tab><^U>", false},
    {"CharactersShownAsQuestionMarks", 1, "> ", U"\u0301a\u20ac\u4e00\u00ad<L><L><Del><Home>\u0007",
     false},
    {"TextBelowKept", 3, "x: ", repeated(U'8', 150) + U"<Home><Del><Del><Del><^E>12", true},
};

std::string drawing_case_name(const testing::TestParamInfo<DrawingCase>& case_info) {
  return case_info.param.name;
}

class EntryDrawing : public testing::TestWithParam<DrawingCase> {};

TEST_P(EntryDrawing, EqualsTheEntryDrawnWhole) {
  const DrawingCase& c = GetParam();
  WholeDrawingCheck device;
  read_checked(device, c.prompt_line, c.prompt, keys(c.typed), 12, c.dots_below);
  EXPECT_EQ(device.mismatch, "");
  EXPECT_GT(device.checks, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryDrawing, testing::ValuesIn(kDrawingCases), drawing_case_name);

// Random edits anywhere in long entries, from prompts of any length on any line of the text
// area. RESIDUO_TEST_SEED replays a failure.
TEST(EntryDrawingRandom, EqualsTheEntryDrawnWholeAfterEveryKey) {
  const std::vector<Key> pool = keys(
      U"ab 9\u20ac\u0301<L><R><Home><End><BS><Del><Ins><Tab><Esc><CL><CR><CE><Up><F2><^K><^N>"
      U"<^B><^F><^E><^U><^R><^Q>");
  const std::uint64_t seed = test_support::test_seed();
  SCOPED_TRACE("RESIDUO_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int round = 0; round < 100; ++round) {
    const int prompt_line = std::uniform_int_distribution<int>(1, kTextLines)(random);
    const std::string prompt(std::uniform_int_distribution<std::size_t>(0, 90)(random), '>');
    std::vector<Key> typed;
    const int count = std::uniform_int_distribution<int>(0, 500)(random);
    typed.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      // Mostly characters, so long entries are reached and then edited.
      typed.push_back(random() % 3 == 0 ? pool[random() % pool.size()] : character_key(U'x'));
    }
    WholeDrawingCheck device;
    read_checked(device, prompt_line, prompt, typed, 10, random() % 2 == 0);
    ASSERT_EQ(device.mismatch, "")
        << "round " << round << ", prompt of " << prompt.size() << " on line " << prompt_line;
  }
}

}  // namespace
}  // namespace console
