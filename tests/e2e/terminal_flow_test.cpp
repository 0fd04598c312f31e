// The built program in a pseudo-terminal: the emulator's screen, every cell's character and
// colour and the cursor, against the expected screens of the main flows; the line entry's keys
// as a terminal sends them; the break stop, signals and hangup; the screen left after the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "cell_characters.hpp"
#include "dialogue/texts.hpp"
#include "key_families.hpp"
#include "support/child_process.hpp"
#include "support/long_calculation.hpp"
#include "support/pty_terminal.hpp"
#include "support/screen_fixture.hpp"

namespace {

using test_support::PtyTerminal;
using namespace std::chrono_literals;

// The dialogue's expected screens, and the few this file adds for the terminal alone.
const std::string kDialogueFixtures = DIALOGUE_FIXTURE_DIR;
const std::string kFixtures = E2E_FIXTURE_DIR;
const std::string kTranscripts = E2E_TRANSCRIPT_DIR;
// The time line, its number left open: "tempo di calcolo: <number> secondi".
const std::string kTimeLabel(dialogue::texts::kTimeLabel);
const std::string kTimeUnit(dialogue::texts::kTimeUnit);
const std::regex kTimeLine(kTimeLabel + " [-.0-9D+]+ " + kTimeUnit);

// The emulator's cells as the fixtures see them, from row `offset` on. The time line's number
// differs from run to run: where the shown line has the time line's form, the expected text
// stands in for it, in the line's colour.
test_support::CellAccessor cells_of(const PtyTerminal& terminal,
                                    const test_support::ExpectedScreen& expected, int offset = 0) {
  return [&terminal, &expected, offset](int line, int column) {
    const int row = line - 1 + offset;
    // Rows past the terminal's end (the copy's blank tail) show nothing.
    if (row >= terminal.rows()) return test_support::ShownCell{U' ', -1};
    const auto cell = terminal.cell(row, column - 1);
    test_support::ShownCell shown{cell.character.empty() ? U' ' : cell.character[0],
                                  cell.foreground};
    const std::u32string& wanted = expected.text[static_cast<std::size_t>(line - 1)];
    if (wanted.rfind(test_support::from_utf8(kTimeLabel), 0) == 0 &&
        std::regex_match(terminal.row_text(row), kTimeLine)) {
      shown.character = wanted[static_cast<std::size_t>(column - 1)];
      shown.foreground = terminal.cell(row, 0).foreground;
    }
    return shown;
  };
}

// The palette number the model's black background shows as: wine writes the console's black
// as the terminal's default background.
#ifdef RESIDUO_UNDER_WINE
constexpr int kBlack = -1;
#else
constexpr int kBlack = 0;
#endif

enum class Shown {
  Running,    // the program's own screen, cursor visibility and black background included
  LeftBehind  // after the end: the copy on the main screen, lines ending at their last character
};

// Empty when the terminal shows the fixture's screen. The device shows the pending column 81
// at column 80.
std::string difference(const PtyTerminal& terminal, const test_support::ExpectedScreen& expected,
                       Shown shown) {
  test_support::ShownCursor cursor{terminal.cursor_row() + 1, terminal.cursor_column() + 1,
                                   terminal.cursor_visible()};
  if (expected.cursor_column == 81 && cursor.column == 80) cursor.column = 81;
#ifdef RESIDUO_UNDER_WINE
  // wine leaves a hidden cursor at the end of the screen it repainted: only where a shown
  // cursor stands can be seen.
  if (!cursor.visible && !expected.cursor_visible) {
    cursor.line = expected.cursor_line;
    cursor.column = expected.cursor_column;
  }
#endif
  int offset = 0;
  if (shown == Shown::LeftBehind) {
    // The copy ends with the cursor where the program's cursor was; where it starts depends on
    // where the terminal put the cursor back when it left the alternate screen (libvterm keeps
    // one saved cursor for both screens, and ncurses saves it again while it scrolls).
    cursor.visible = expected.cursor_visible;
    offset = cursor.line - expected.cursor_line;
    if (offset < 0) return "the copy of the screen is shorter than the screen";
    cursor.line -= offset;
  }
  return test_support::compare_screen(expected, cells_of(terminal, expected, offset), cursor);
}

// Waits until the terminal shows the fixture; fails with the difference otherwise.
void expect_screen(PtyTerminal& terminal, const std::string& path, Shown shown = Shown::Running) {
  SCOPED_TRACE(path);
  if (!std::ifstream(path)) {
    // A new fixture starts from what the terminal shows, to be checked line by line.
    terminal.wait_until([] { return false; }, 500ms);
    std::ofstream(path + ".actual") << test_support::format_screen(
        cells_of(terminal, test_support::ExpectedScreen{}),
        {terminal.cursor_row() + 1, terminal.cursor_column() + 1, terminal.cursor_visible()});
    FAIL() << "no fixture " << path << "; the screen is in " << path << ".actual";
  }
  const auto expected = test_support::load_expected_screen(path);
  terminal.wait_until([&] { return difference(terminal, expected, shown).empty(); }, 3000ms);
  // With RESIDUO_UPDATE_FIXTURES set, this file's own fixtures are rewritten from the terminal;
  // the dialogue's are the dialogue test's to rewrite.
  if (test_support::updating_fixtures() && path.rfind(kFixtures, 0) == 0 &&
      !difference(terminal, expected, shown).empty()) {
    test_support::write_text_file(
        path,
        test_support::rewritten_fixture(
            test_support::read_text_file(path), cells_of(terminal, expected),
            {terminal.cursor_row() + 1, terminal.cursor_column() + 1, terminal.cursor_visible()}));
    return;
  }
  EXPECT_EQ(difference(terminal, expected, shown), "");
  if (shown == Shown::LeftBehind) return;
  // The whole model area is black, blank cells included.
  int not_black = 0;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column)
      not_black += terminal.cell(row, column).background != kBlack ? 1 : 0;
  }
  EXPECT_EQ(not_black, 0);
}

std::string dialogue_fixture(const std::string& name) {
  return kDialogueFixtures + "/" + name + ".screen";
}

bool at_prompt(PtyTerminal& terminal, const std::string& prompt) {
  return terminal.wait_until([&] {
    const std::string row = terminal.row_text(terminal.cursor_row());
    return terminal.cursor_visible() && row.rfind(prompt) != std::string::npos;
  });
}

constexpr const char* kPromptX = " introdurre x :";
constexpr const char* kPromptQ = " introdurre q =";
constexpr const char* kPromptP = " introdurre p =";

// Waits until the repeat question waits for its answer.
bool at_repeat_question(PtyTerminal& terminal) {
  return terminal.wait_until([&] { return terminal.row_text(terminal.cursor_row()) == " ?"; });
}

// The long calculation's three entries, typed at x's prompt.
void type_long_calculation(PtyTerminal& terminal) {
  terminal.type(test_support::kLongX + "\n" + test_support::kLongQ + "\n" + test_support::kLongP +
                "\n");
}

struct FlowCase {
  const char* fixture;  // of the dialogue
  std::string keys;     // typed one by one, '\n' as Enter
};

void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << c.fixture << ".screen";
}

class DialogueInTerminal : public testing::TestWithParam<FlowCase> {};

// Entries refused by value or by digit, and the screens in between: the terminal shows what
// the dialogue's own tests expect of the model.
TEST_P(DialogueInTerminal, ShowsTheExpectedScreen) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type(GetParam().keys);
  expect_screen(terminal, dialogue_fixture(GetParam().fixture));
}

INSTANTIATE_TEST_SUITE_P(Flows, DialogueInTerminal,
                         testing::Values(FlowCase{"startup", ""}, FlowCase{"x_value_one", "1\n"},
                                         FlowCase{"q_value_zero", "12\n0\n"},
                                         FlowCase{"p_value_one", "12\n3\n1\n"},
                                         FlowCase{"x_digits_before_key", "12a\n"},
                                         FlowCase{"x_digits_after_key", "12a\nZ"},
                                         FlowCase{"p_digits_after_key", "12\n3\n97x\nq"}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.fixture);
                         });

// A whole calculation, declined at the end: the report on the screen, and after the end the
// same screen, colours included, left on the terminal's main screen.
TEST(ProgramInTerminal, LongResidueStaysOnTheScreenAfterTheEnd) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  type_long_calculation(terminal);
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_TRUE(terminal.cursor_visible());
  terminal.type("N\n");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_FALSE(terminal.alternate_screen());
  expect_screen(terminal, dialogue_fixture("residue_255_digits"), Shown::LeftBehind);
}

TEST(ProgramInTerminal, AnotherCalculationShowsTheBannerAgain) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("12\n2\n139\n");
  ASSERT_TRUE(at_repeat_question(terminal));
  terminal.type("S\n");
  expect_screen(terminal, dialogue_fixture("startup"));
  terminal.type("12\n2\n139\nsi\n");
  EXPECT_EQ(terminal.wait_exit(), 0);
  expect_screen(terminal, dialogue_fixture("residue_five"), Shown::LeftBehind);
}

// The line entry's keys as the terminal sends them, on x's entry line.
struct EditCase {
  const char* what;
  std::vector<std::function<void(PtyTerminal&)>> keys;
  std::string entry;  // what the entry line shows after the prompt
  std::string term = "xterm-256color";
};

auto text(const std::string& ascii) {
  return [=](PtyTerminal& t) { t.type(ascii); };
}
auto vkey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE) {
  return [=](PtyTerminal& t) { t.key(key, modifiers); };
}
auto ctrl(char letter) {
  return [=](PtyTerminal& t) { t.unichar(static_cast<unsigned char>(letter), VTERM_MOD_CTRL); };
}
auto bytes(const std::string& raw) {
  return [=](PtyTerminal& t) { t.send(raw); };
}

// Waits until x's entry shows `entry`: a key typed right after Esc would make an Alt combination.
auto until_entry_is(const std::string& entry) {
  return [=](PtyTerminal& t) {
    std::string line = std::string(kPromptX) + " " + entry;
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    t.wait_until([&] { return t.row_text(3) == line; });
  };
}

std::string edit_case_name(const testing::TestParamInfo<EditCase>& info) {
  std::string name;
  for (const char c : std::string(info.param.what))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.what << " (TERM=" << c.term << ")";
}

class LineEditorKeys : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, EditTheEntryLine) {
  PtyTerminal terminal(RESIDUO_BINARY, {}, 25, 80, GetParam().term);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  const int row = terminal.cursor_row();
  for (const auto& key : GetParam().keys)
    key(terminal);
  // A marker typed last shows that every key before it has been taken.
  terminal.type("#");
  const std::string expected = std::string(kPromptX) + " " + GetParam().entry;
  EXPECT_TRUE(terminal.wait_until([&] {
    const std::string shown = terminal.row_text(row);
    return shown.find('#') != std::string::npos;
  }));
  std::string shown = terminal.row_text(row);
  const auto marker = shown.find('#');
  ASSERT_NE(marker, std::string::npos) << shown;
  // The marker's column: the characters before it, not their UTF-8 bytes.
  const auto column =
      std::count_if(shown.begin(), shown.begin() + static_cast<long>(marker),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  EXPECT_EQ(terminal.cursor_column(), static_cast<int>(column) + 1) << shown;
  EXPECT_EQ(shown, expected) << "cursor at column " << terminal.cursor_column();
}

INSTANTIATE_TEST_SUITE_P(
    AsTheTerminalSendsThem, LineEditorKeys,
    testing::Values(
        EditCase{"typing", {text("123")}, "123#"},
        EditCase{"Backspace", {text("123"), vkey(VTERM_KEY_BACKSPACE)}, "12#"},
        EditCase{"Left then overwrite", {text("123"), vkey(VTERM_KEY_LEFT)}, "12#"},
        EditCase{"Left, Right", {text("123"), vkey(VTERM_KEY_LEFT), vkey(VTERM_KEY_RIGHT)}, "123#"},
        EditCase{"Home", {text("123"), vkey(VTERM_KEY_HOME)}, "#23"},
        EditCase{"Home, End", {text("123"), vkey(VTERM_KEY_HOME), vkey(VTERM_KEY_END)}, "123#"},
        EditCase{"Del", {text("123"), vkey(VTERM_KEY_HOME), vkey(VTERM_KEY_DEL)}, "#3"},
        EditCase{"Ins", {text("123"), vkey(VTERM_KEY_HOME), vkey(VTERM_KEY_INS)}, "#123"},
        EditCase{"Ctrl+R", {text("123"), ctrl('k'), ctrl('r')}, "#123"},
        EditCase{"Ctrl+Left", {text("12 34"), vkey(VTERM_KEY_LEFT, VTERM_MOD_CTRL)}, "12 #4"},
        EditCase{"Ctrl+Right",
                 {text("12 34"), vkey(VTERM_KEY_HOME), vkey(VTERM_KEY_RIGHT, VTERM_MOD_CTRL)},
                 "12 #4"},
        EditCase{"Ctrl+End",
                 {text("12345"), vkey(VTERM_KEY_LEFT), vkey(VTERM_KEY_LEFT), vkey(VTERM_KEY_LEFT),
                  vkey(VTERM_KEY_END, VTERM_MOD_CTRL)},
                 "12#"},
        EditCase{"Esc", {text("123"), vkey(VTERM_KEY_ESCAPE), until_entry_is("")}, "#"},
        // A lone Esc is taken once nothing follows it; what comes later is keys of its own.
        EditCase{"lone Esc then bracket and D",
                 {text("123"), bytes("\x1b"), until_entry_is(""), bytes("[D")},
                 "[D#"},
        EditCase{"Tab", {text("12"), vkey(VTERM_KEY_TAB)}, "12      #"},
        EditCase{"F5 is ignored",
                 {text("12"), vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)))},
                 "12#"},
        EditCase{"Up is refused", {text("12"), vkey(VTERM_KEY_UP)}, "12#"},
        // The terminal's own key: the screen painted again, the entry unchanged.
        EditCase{"Ctrl+L repaints", {text("12"), ctrl('l'), text("3")}, "123#"}),
    edit_case_name);

// Keys the terminal device reads by what the terminal answered to its request for the device
// attributes. PuTTY (pterm) in normal cursor mode sends Ctrl+Left and Ctrl+Right as ESC O D and
// ESC O C; elsewhere they are Left and Right.
INSTANTIATE_TEST_SUITE_P(
    ByTheTerminalsAnswer, LineEditorKeys,
    testing::Values(EditCase{"PuTTY Ctrl+Left",
                             {bytes("\x1b[>0;136;0c"), text("12-34"), bytes("\x1bOD"), text("9")},
                             "12-9#"},
                    EditCase{"PuTTY Ctrl+Right",
                             {bytes("\x1b[>0;136;0c"), text("12-34"), vkey(VTERM_KEY_HOME),
                              bytes("\x1bOC"), text("9")},
                             "12-9#"},
                    EditCase{"another terminal's ESC O D",
                             {bytes("\x1b[>0;100;0c"), text("12-34"), bytes("\x1bOD"), text("9")},
                             "12-39#"}),
    edit_case_name);

// Keys with modifiers that the line entry does not know, as xterm sends them, between two Lefts
// and a 9: each beeps and leaves the entry and its edit position as they were. (A console that
// took them for the plain key would move, delete or insert blanks.) Ctrl+Left is the word key.
INSTANTIATE_TEST_SUITE_P(
    XtermModifiedKeys, LineEditorKeys,
    testing::Values(
        EditCase{"Alt+Left", {text("123"), bytes("\x1b[D\x1b[D\x1b[1;3D"), text("9")}, "19#"},
        EditCase{"Shift+Left", {text("123"), bytes("\x1b[D\x1b[D\x1b[1;2D"), text("9")}, "19#"},
        EditCase{"Ctrl+Home", {text("123"), bytes("\x1b[D\x1b[D\x1b[1;5H"), text("9")}, "19#"},
        EditCase{
            "Ctrl+Delete", {text("1234"), bytes("\x1b[D\x1b[D\x1b[D\x1b[3;5~"), text("9")}, "19#4"},
        EditCase{"Shift+Tab", {text("123"), bytes("\x1b[D\x1b[D\x1b[Z"), text("9")}, "19#"},
        EditCase{"Alt+Backspace", {text("123"), bytes("\x1b[D\x1b[D\x1b\x7f"), text("9")}, "19#"},
        EditCase{"Ctrl+Left", {text("123"), bytes("\x1b[D\x1b[D\x1b[1;5D"), text("9")}, "9#3"}),
    edit_case_name);

// The bytes of every terminal family, whatever TERM says: the entries the pipe gives too.
std::vector<EditCase> family_cases() {
  std::vector<EditCase> cases;
  cases.reserve(std::size(e2e::kFamilyKeys));
  for (const e2e::FamilyKeys& family : e2e::kFamilyKeys)
    cases.push_back({family.label, {bytes(family.bytes)}, family.entry, family.term});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTerminalFamily, LineEditorKeys, testing::ValuesIn(family_cases()),
                         edit_case_name);

// What a cell shows of each character: "?" for one that cannot take a cell of its own, the
// character itself otherwise; the transcript of the same bytes shows the same.
std::vector<EditCase> cell_character_cases() {
  std::vector<EditCase> cases;
  cases.reserve(std::size(e2e::kCellCharacters));
  for (const e2e::CellCharacters& row : e2e::kCellCharacters)
    cases.push_back({row.label, {bytes(row.bytes)}, row.shown + "#"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CellCharacters, LineEditorKeys, testing::ValuesIn(cell_character_cases()),
                         edit_case_name);

TEST(ProgramInTerminal, RefusedKeyBeeps) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.key(VTERM_KEY_UP);
  EXPECT_TRUE(terminal.wait_until([&] { return terminal.bells() == 1; }));
}

// With no locale set (the C locale) a character beyond ASCII is still one key, and none of the
// keys after it is lost: the whole pasted entry arrives, and the digit check refuses it.
TEST(ProgramInTerminal, CLocaleLosesNoKey) {
  PtyTerminal terminal(
      RESIDUO_BINARY, {}, 25, 80, "xterm-256color",
      {{"LANG", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}});
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.send(
      "12\xc3\xb9"
      "34567\r");
  EXPECT_TRUE(terminal.wait_for_text("  ( cifre di x : 8 )")) << terminal.screen_text();
  EXPECT_TRUE(terminal.wait_for_text(" hai digitato in modo non corretto :"))
      << terminal.screen_text();
}

// An escape sequence whose bytes arrive apart, as over a slow link, is still one key while the
// gap stays within the escape delay: 100 ms, or ESCDELAY.
struct SplitCase {
  const char* label;
  std::optional<std::string> escdelay;
  std::chrono::milliseconds delay;  // the one the program waits
  std::chrono::milliseconds gap;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.label;
}

class SplitSequence : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitSequence, IsStillOneKey) {
  const SplitCase& c = GetParam();
  PtyTerminal terminal(RESIDUO_BINARY, {}, 25, 80, "xterm-256color", {{"ESCDELAY", c.escdelay}});
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("123");
  ASSERT_TRUE(terminal.wait_for_text(std::string(kPromptX) + " 123"));
  const auto first_half = std::chrono::steady_clock::now();
  terminal.send("\x1b[");
  std::this_thread::sleep_for(c.gap);  // the link holds the rest back this long
  terminal.send("D");
  const auto gap = std::chrono::steady_clock::now() - first_half;
  terminal.type("#");
  ASSERT_TRUE(terminal.wait_for_text("#")) << terminal.screen_text();
  if (gap >= c.delay) {
    GTEST_SKIP() << "the halves went out "
                 << std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()
                 << " ms apart, beyond the delay: the machine is too busy for this case";
  }
  EXPECT_EQ(terminal.row_text(3), std::string(kPromptX) + " 12#");
}

INSTANTIATE_TEST_SUITE_P(Gaps, SplitSequence,
                         testing::Values(SplitCase{"DefaultDelay", std::nullopt, 100ms, 60ms},
                                         // Beyond the default delay, within the one asked for.
                                         SplitCase{"Escdelay400", "400", 400ms, 250ms}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

TEST(ProgramInTerminal, InsertModeShowsABlockCursor) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.key(VTERM_KEY_INS);
  EXPECT_TRUE(
      terminal.wait_until([&] { return terminal.cursor_shape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
  terminal.key(VTERM_KEY_HOME);  // moving the edit position ends insert mode
  EXPECT_TRUE(terminal.wait_until(
      [&] { return terminal.cursor_shape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));
}

// Bracketed paste, on while the program has the terminal. A paste with a Windows clipboard's
// line ends at x's prompt: each CR LF is one Enter, so x, q and p are taken once each, with no
// refusal, and the program waits at the question with the residue shown.
TEST(ProgramInTerminal, PastedCrLfLinesAreOneEnterEach) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  EXPECT_TRUE(terminal.private_mode_set(2004));
  terminal.paste("5\r\n3\r\n13\r\n");
  const std::regex residue_8("RESIDUO : +8");
  ASSERT_TRUE(terminal.wait_until([&] {
    const std::string screen = terminal.screen_text();
    return std::regex_search(screen, residue_8) && terminal.row_text(terminal.cursor_row()) == " ?";
  })) << terminal.screen_text();
  EXPECT_EQ(terminal.screen_text().find("devi introdurre"), std::string::npos)
      << terminal.screen_text();
  EXPECT_EQ(terminal.wait_exit(300ms), std::nullopt) << "the paste answered the question";
  terminal.type("\n");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_FALSE(terminal.private_mode_set(2004)) << "bracketed paste left on";
}

// Only a paste's text reaches the entry: a pasted Esc clears nothing, a pasted Ctrl+C breaks
// nothing, sequences and other control bytes are dropped, and the markers never show. Keys
// typed after it are keys again.
TEST(ProgramInTerminal, PastedControlsAndSequencesAreDropped) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("9");
  terminal.paste(
      "1\x1b"
      "2\x03\x1b[D3\t\x1bOp4\x7f\x1a");
  ASSERT_TRUE(terminal.wait_for_text(std::string(kPromptX) + " 91234")) << terminal.screen_text();
  terminal.key(VTERM_KEY_LEFT);
  terminal.type("#");
  EXPECT_TRUE(terminal.wait_for_text(std::string(kPromptX) + " 9123#")) << terminal.screen_text();
  EXPECT_EQ(terminal.bells(), 0);
}

// A paste rings once, however many of its keys the entry refuses: a long one into a full entry
// would otherwise ring for each. A key refused after it rings again, and so does each of two
// pastes sent one right after the other.
TEST(ProgramInTerminal, APasteRingsOnce) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  const auto sevens = [&] {
    const std::string screen = terminal.screen_text();
    return std::count(screen.begin(), screen.end(), '7');
  };
  // 255 digits taken, then 45 more and two letters refused.
  terminal.paste(std::string(300, '7') + "ab");
  // Once the Backspace typed after it shows, every key of the paste has been read.
  terminal.key(VTERM_KEY_BACKSPACE);
  ASSERT_TRUE(terminal.wait_until([&] { return sevens() == 254; })) << terminal.screen_text();
  EXPECT_EQ(terminal.bells(), 1);
  terminal.key(VTERM_KEY_UP);
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.bells() == 2; }));
  // Two pastes with no key between them: the first fills the entry and has a key refused, the
  // second has its only key refused.
  terminal.paste("77");
  terminal.paste("7");
  terminal.key(VTERM_KEY_BACKSPACE);
  ASSERT_TRUE(terminal.wait_until([&] { return sevens() == 254 && terminal.bells() >= 4; }))
      << terminal.screen_text();
  EXPECT_EQ(terminal.bells(), 4);
}

// Ctrl+C as a terminal sends it: the byte, or (xterm with modifyOtherKeys, terminals with the
// CSI u form) a sequence.
struct BreakKey {
  const char* label;
  std::function<void(PtyTerminal&)> press;
};

void PrintTo(const BreakKey& key, std::ostream* os) {
  *os << key.label;
}

class CtrlC : public testing::TestWithParam<BreakKey> {};

TEST_P(CtrlC, MakesTheBreakStopAndEndsWith130) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("12");
#ifdef RESIDUO_UNDER_WINE
  // wine drops the keys the program has not read yet when Ctrl+C comes.
  ASSERT_TRUE(terminal.wait_for_text(std::string(kPromptX) + " 12"));
#endif
  GetParam().press(terminal);
  expect_screen(terminal, kFixtures + "/break_x.txt");
  // Keys typed during the short pause are dropped and nothing shows when it is over: keep
  // pressing a key until the program has taken one.
  std::optional<int> status;
  for (int attempt = 0; attempt < 30 && !status; ++attempt) {
    terminal.unichar('k');
    status = terminal.wait_exit(100ms);
  }
  EXPECT_EQ(status, 130);
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_NE(
      terminal.screen_text().find(" introdurre x : 12*Break*\nHit any key to return to system"),
      std::string::npos)
      << terminal.screen_text();
}

std::vector<BreakKey> break_keys() {
  std::vector<BreakKey> keys = {{"Byte", ctrl('c')}};
#ifndef RESIDUO_UNDER_WINE
  // (wine's console reads the terminal's sequences itself)
  keys.push_back({"ModifyOtherKeys", bytes("\x1b[27;5;99~")});
  keys.push_back({"CsiU", bytes("\x1b[99;5u")});
#endif
  return keys;
}

INSTANTIATE_TEST_SUITE_P(AsSent, CtrlC, testing::ValuesIn(break_keys()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

// Ctrl+D, the terminal's end-of-file key, as bc and the shells take it: on an empty entry it
// ends the input there (status 1 at x, q and p; the empty answer, 0, at the question), with
// text in the entry it beeps.
TEST(ProgramInTerminal, CtrlDOnAnEmptyEntryEndsTheInputThere) {
  {
    PtyTerminal terminal(RESIDUO_BINARY);
    ASSERT_TRUE(at_prompt(terminal, kPromptX));
    terminal.type("5");
    terminal.unichar('d', VTERM_MOD_CTRL);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.bells() == 1; }));
    EXPECT_EQ(terminal.row_text(3), std::string(kPromptX) + " 5");
    terminal.key(VTERM_KEY_BACKSPACE);
    terminal.unichar('d', VTERM_MOD_CTRL);
    EXPECT_EQ(terminal.wait_exit(), 1);
    EXPECT_FALSE(terminal.alternate_screen());
  }
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("5\n3\n13\n");
  ASSERT_TRUE(at_repeat_question(terminal));
  terminal.unichar('d', VTERM_MOD_CTRL);
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_NE(terminal.screen_text().find("RESIDUO :       8"), std::string::npos);
}

TEST(ProgramInTerminal, SigtermEndsWithStatus1AndKeepsTheScreen) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("42");
  ASSERT_TRUE(terminal.wait_for_text(" introdurre x : 42"));
  terminal.signal(SIGTERM);
  EXPECT_EQ(terminal.wait_exit(2000ms), 1);
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_NE(terminal.screen_text().find("calcolo del residuo di x^q (mod p)"), std::string::npos);
  EXPECT_NE(terminal.screen_text().find(" introdurre x : 42"), std::string::npos);
}

// A storm of signals during a calculation (which looks at no signal until it is done): the first
// asks for the end, and the others are held off from then on, so they cost the program nothing;
// it ends as the first one asks once the calculation is done, with the report on the screen.
TEST(ProgramInTerminal, SignalStormDuringACalculationCostsItNothing) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  // The processor time the calculation and its report take without a storm, in this build on
  // this machine (ticks of 10 ms).
  std::size_t from = terminal.raw_output().size();
  type_long_calculation(terminal);
  ASSERT_TRUE(terminal.wait_for_output("cifre di p : 255", from));  // just before it starts
  long ticks_before = test_support::cpu_ticks(terminal.pid());
  ASSERT_TRUE(at_repeat_question(terminal));
  const long quiet_ticks = test_support::cpu_ticks(terminal.pid()) - ticks_before;

  terminal.type("s\n");
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  from = terminal.raw_output().size();
  type_long_calculation(terminal);
  ASSERT_TRUE(terminal.wait_for_output("cifre di p : 255", from));
  ticks_before = test_support::cpu_ticks(terminal.pid());
  terminal.start_signal_storm({SIGTERM}, 3);
  // Read while it is a zombie, its time covers the end too. Each signal that reached the
  // handler cost it a few microseconds: held there over and over, the calculation took a second
  // or more of it.
  // The terminal can close some time before the process is a zombie (the sanitizers check for
  // leaks after the program has given the terminal back), so the wait goes on past its close.
  const auto zombie = [&] { return test_support::process_state(terminal.pid()) == 'Z'; };
  bool ended = false;
  for (const auto end = std::chrono::steady_clock::now() + 20s;
       !ended && std::chrono::steady_clock::now() < end;) {
    ended = terminal.wait_until(zombie, 100ms);
    if (!ended) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(ended);
  const long storm_ticks = test_support::cpu_ticks(terminal.pid()) - ticks_before;
  EXPECT_EQ(terminal.wait_exit(), 1);
  EXPECT_LE(storm_ticks, 2 * quiet_ticks + 5) << "without the storm: " << quiet_ticks;
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_NE(terminal.screen_text().find("RESIDUO :"), std::string::npos) << terminal.screen_text();
}

// ---- job control ----------------------------------------------------------------------------

// The program run from an interactive shell under a wrapper script, as a job of its own:
// `sh -c '...; residuo; echo after $?'`. The wrapper and the program share the job's process
// group, as they do for any script.
struct Job {
  pid_t wrapper = -1;
  pid_t program = -1;
};

PtyTerminal interactive_shell() {
  return PtyTerminal("/bin/bash", {"--norc", "--noprofile", "-i"}, 25, 80, "xterm-256color",
                     {{"PS1", "$ "}});
}

// Starts the job (with `before`, shell commands the wrapper runs first) and waits for x's
// prompt; the wrapper names its pid before the program takes the screen.
std::optional<Job> start_job(PtyTerminal& shell, const std::string& before = "") {
  if (!shell.wait_for_text("$")) return std::nullopt;
  shell.type("sh -c '" + before + "echo wrapper $$; " + RESIDUO_BINARY + "; echo after $?'\n");
  if (!at_prompt(shell, kPromptX)) return std::nullopt;
  std::smatch found;
  const std::string output = shell.raw_output();
  if (!std::regex_search(output, found, std::regex("wrapper ([0-9]+)"))) return std::nullopt;
  Job job;
  job.wrapper = std::stoi(found[1]);
  const std::optional<pid_t> program = test_support::first_child_of(job.wrapper);
  if (!program) return std::nullopt;
  job.program = *program;
  return job;
}

// While the program is stopped the shell has the terminal as it was: the main screen, the
// cursor shown in the terminal's own shape.
void expect_terminal_given_back(const PtyTerminal& shell) {
  EXPECT_FALSE(shell.alternate_screen());
  EXPECT_TRUE(shell.cursor_visible());
  EXPECT_EQ(shell.last_cursor_shape_request(), 0);
}

TEST(JobControl, CtrlZStopsTheWholeJobAndFgBringsTheScreenBack) {
  PtyTerminal shell = interactive_shell();
  const std::optional<Job> job = start_job(shell);
  ASSERT_TRUE(job) << shell.screen_text();
  shell.type("12");
  ASSERT_TRUE(shell.wait_for_text(std::string(kPromptX) + " 12"));

  shell.unichar('z', VTERM_MOD_CTRL);
  // The wrapper stops with the program, so the shell sees its job stopped.
  EXPECT_TRUE(shell.wait_until([&] {
    return test_support::process_state(job->wrapper) == 'T' &&
           test_support::process_state(job->program) == 'T' &&
           shell.screen_text().find("Stopped") != std::string::npos;
  })) << shell.screen_text();
  expect_terminal_given_back(shell);

  shell.type("fg\n");
  EXPECT_TRUE(shell.wait_until([&] {
    return shell.alternate_screen() && shell.row_text(3) == std::string(kPromptX) + " 12" &&
           shell.cursor_visible() && shell.cursor_column() == 18;
  })) << shell.screen_text();
  EXPECT_EQ(shell.row_text(1),
            "------------------- calcolo del residuo di x^q (mod p) "
            "-------------------------");
  // (The shell's line editor turns bracketed paste on for its own prompt and off once "fg" is
  // entered.)
  EXPECT_TRUE(shell.private_mode_set(2004)) << "bracketed paste not on again";
  shell.type("\n3\n13\n\n");
  EXPECT_TRUE(shell.wait_for_text("after 0")) << shell.screen_text();
}

TEST(JobControl, SigtstpFromOutsideStopsTheProgramWithTheTerminalGivenBack) {
  PtyTerminal shell = interactive_shell();
  const std::optional<Job> job = start_job(shell);
  ASSERT_TRUE(job) << shell.screen_text();
  shell.type("45");
  ASSERT_TRUE(shell.wait_for_text(std::string(kPromptX) + " 45"));

  kill(job->program, SIGTSTP);
  EXPECT_TRUE(shell.wait_until([&] {
    return test_support::process_state(job->program) == 'T' && !shell.alternate_screen();
  })) << shell.screen_text();
  expect_terminal_given_back(shell);
  EXPECT_NE(test_support::process_state(job->wrapper), 'T');  // only the program was asked to stop

  kill(job->program, SIGCONT);
  EXPECT_TRUE(shell.wait_until([&] {
    return shell.alternate_screen() && shell.row_text(3) == std::string(kPromptX) + " 45";
  })) << shell.screen_text();
  shell.type("6\n3\n13\n\n");
  EXPECT_TRUE(shell.wait_for_text("after 0")) << shell.screen_text();
}

// Where the job was started with SIGTSTP ignored there is no stopping it: Ctrl+Z changes
// nothing, and the entry goes on.
TEST(JobControl, CtrlZDoesNothingWhereStopsAreIgnored) {
  PtyTerminal shell = interactive_shell();
  const std::optional<Job> job = start_job(shell, "trap \"\" TSTP; ");
  ASSERT_TRUE(job) << shell.screen_text();
  shell.type("12");
  ASSERT_TRUE(shell.wait_for_text(std::string(kPromptX) + " 12"));
  shell.unichar('z', VTERM_MOD_CTRL);
  shell.type("3");
  EXPECT_TRUE(shell.wait_for_text(std::string(kPromptX) + " 123")) << shell.screen_text();
  EXPECT_TRUE(shell.alternate_screen());
  EXPECT_EQ(test_support::process_state(job->program), 'S');
}

TEST(ProgramInTerminal, HangupEndsTheProgramWithinASecond) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.close_master();
  EXPECT_TRUE(terminal.wait_exit(1000ms).has_value());
}

constexpr const char* kTitle =
    "------------------- calcolo del residuo di x^q (mod p) -------------------------";

// ---- the count line and a hidden cursor before the calculation ------------------------------

// While the residue is computed the user sees p's digit count, and no cursor: both reach the
// terminal before the residue does.
TEST(ProgramInTerminal, CountLineAndHiddenCursorComeBeforeTheResidue) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  type_long_calculation(terminal);
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  const std::string raw = terminal.raw_output();
  const auto residue = raw.find("RESIDUO");
  const auto count = raw.find("cifre di p : 255");
  ASSERT_NE(residue, std::string::npos);
  ASSERT_NE(count, std::string::npos);
  EXPECT_LT(count, residue);
  // The cursor shown last while p was typed (cnorm or cvvis), then hidden (civis).
  const auto shown = raw.rfind("25h", count);
  ASSERT_NE(shown, std::string::npos);
  EXPECT_LT(raw.find("\033[?25l", shown), residue)
      << "the cursor was not hidden before the residue came";
}

// ---- the session left in the scrollback -----------------------------------------------------

// Where `wanted` begins among `lines`, from `from` on; lines.size() when it is not there.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& wanted,
                      std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == wanted) return i;
  return lines.size();
}

long count_lines(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::count(lines.begin(), lines.end(), wanted);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

class SessionInScrollback : public testing::TestWithParam<std::string> {};

// 255-digit entries push x, q and p off the screen; after the end the user scrolls back to all
// of them, each once, with the last screen once at the end; on a terminal with an alternate
// screen and on one without.
TEST_P(SessionInScrollback, HoldsEveryEntryOnce) {
  PtyTerminal terminal(RESIDUO_BINARY, {}, 25, 80, GetParam());
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  type_long_calculation(terminal);
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  // x's prompt has left the screen.
  EXPECT_EQ(terminal.screen_text().find(kPromptX), std::string::npos);
  terminal.type("N\n");
  ASSERT_EQ(terminal.wait_exit(), 0);

  const std::vector<std::string> lines = terminal.scrollback_and_screen();
  const std::size_t title = find_line(lines, kTitle);
  const std::size_t x =
      find_line(lines, std::string(kPromptX) + " " + test_support::kLongX.substr(0, 64), title);
  const std::size_t q =
      find_line(lines, std::string(kPromptQ) + " " + test_support::kLongQ.substr(0, 64), x);
  const std::size_t p =
      find_line(lines, std::string(kPromptP) + " " + test_support::kLongP.substr(0, 64), q);
  const std::size_t question = find_line(lines, " ? N", p);
  EXPECT_LT(question, lines.size()) << joined(lines);
  EXPECT_EQ(count_lines(lines, kTitle), 1) << joined(lines);
  EXPECT_EQ(count_lines(lines, "  ( cifre di x : 255 )"), 1) << joined(lines);
  EXPECT_EQ(count_lines(lines, "  ( cifre del RESIDUO: 254 )"), 1) << joined(lines);
  EXPECT_EQ(count_lines(lines, " ? N"), 1) << joined(lines);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SessionInScrollback,
                         testing::Values("xterm-256color", "screen", "linux", "vt100"),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           std::erase(name, '-');
                           return name;
                         });

// ---- a window smaller than the screen -------------------------------------------------------

struct SmallWindowCase {
  const char* label;
  int start_rows, start_columns;  // the window the program starts in
  int small_rows, small_columns;  // the window while the entry is typed
  std::vector<std::string> notice;
};

void PrintTo(const SmallWindowCase& c, std::ostream* os) {
  *os << c.label;
}

class SmallWindow : public testing::TestWithParam<SmallWindowCase> {};

// The notice names the size needed and the size now, in the middle of the window; the entry
// goes on meanwhile, and the whole screen comes back at 80 x 25.
TEST_P(SmallWindow, ShowsTheNoticeUntilTheScreenFits) {
  const SmallWindowCase& c = GetParam();
  PtyTerminal terminal(RESIDUO_BINARY, {}, c.start_rows, c.start_columns);
  if (c.start_rows != c.small_rows || c.start_columns != c.small_columns) {
    ASSERT_TRUE(at_prompt(terminal, kPromptX));
    terminal.resize(c.small_rows, c.small_columns);
  }
  const auto notice_shown = [&] {
    const int top = (c.small_rows - static_cast<int>(c.notice.size())) / 2;
    for (std::size_t i = 0; i < c.notice.size(); ++i) {
      std::string row = terminal.row_text(top + static_cast<int>(i));
      row.erase(0, row.find_first_not_of(' '));
      if (row != c.notice[i]) return false;
    }
    return !terminal.cursor_visible();
  };
  EXPECT_TRUE(terminal.wait_until(notice_shown)) << terminal.screen_text();
  terminal.type("123");
  terminal.key(VTERM_KEY_LEFT);
  terminal.type("9");
  EXPECT_TRUE(terminal.wait_until(notice_shown)) << terminal.screen_text();
  EXPECT_EQ(terminal.screen_text().find("123"), std::string::npos) << terminal.screen_text();

  terminal.resize(25, 80);
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(3) == " introdurre x : 129"; }))
      << terminal.screen_text();
  EXPECT_EQ(terminal.row_text(1), kTitle);
  EXPECT_EQ(terminal.cursor_row(), 3);
  EXPECT_EQ(terminal.cursor_column(), 19);
  EXPECT_TRUE(terminal.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallWindow,
    testing::Values(
        SmallWindowCase{"ResizedTo60x20",
                        25,
                        80,
                        20,
                        60,
                        {"finestra troppo piccola:", "servono almeno 80x24,", "ora 60x20"}},
        SmallWindowCase{"StartedIn40x10",
                        10,
                        40,
                        10,
                        40,
                        {"finestra troppo piccola:", "servono almeno 80x24,", "ora 40x10"}},
        SmallWindowCase{"TwoLinesShort",
                        25,
                        80,
                        23,
                        80,
                        {"finestra troppo piccola:", "servono almeno 80x24,", "ora 80x23"}},
        SmallWindowCase{"Tiny", 25, 80, 2, 16, {"servono 80x24,", "ora 16x2"}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The common 80 x 24 window holds the text area, so the dialogue shows whole; when the break
// stop's last line falls on line 25 the view moves down one line to show it.
TEST(ProgramInTerminal, EightyByTwentyFourShowsTheDialogue) {
  PtyTerminal terminal(RESIDUO_BINARY, {}, 24, 80);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  EXPECT_EQ(terminal.row_text(1), kTitle);
  EXPECT_EQ(terminal.cursor_row(), 3);
  // Each refused value takes two lines: after ten the prompt stands on line 24.
  std::string refusals;
  for (int i = 0; i < 10; ++i)
    refusals += "1\n";
  terminal.type(refusals);
  ASSERT_TRUE(terminal.wait_until([&] {
    return terminal.cursor_row() == 23 && terminal.row_text(23) == " introdurre x :";
  })) << terminal.screen_text();
  EXPECT_EQ(terminal.row_text(1), kTitle);
  terminal.type("12");
#ifdef RESIDUO_UNDER_WINE
  // wine drops the keys the program has not read yet when Ctrl+C comes.
  ASSERT_TRUE(terminal.wait_for_text(std::string(kPromptX) + " 12"));
#endif
  terminal.unichar('c', VTERM_MOD_CTRL);
  EXPECT_TRUE(terminal.wait_until([&] {
    return terminal.row_text(22) == " introdurre x : 12*Break*" &&
           terminal.row_text(23) == "Hit any key to return to system";
  })) << terminal.screen_text();
}

// ---- Ctrl+L ---------------------------------------------------------------------------------

// Another program writes to the terminal (a wall message, say): Ctrl+L paints the whole screen
// again from the program's own, with no beep, and the entry goes on as it was.
TEST(ProgramInTerminal, CtrlLRepaintsAfterOutsideWrites) {
  PtyTerminal terminal(RESIDUO_BINARY);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("12");
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(3) == " introdurre x : 12"; }));
  const int tty = open(terminal.tty_name().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0) << terminal.tty_name();
  const std::string garbage = "\033[2;1HGARBAGE OVER THE TITLE\033[4;17HXY\r\nmore garbage";
  ASSERT_EQ(write(tty, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
  close(tty);
  ASSERT_TRUE(terminal.wait_for_text("more garbage")) << terminal.screen_text();

  terminal.unichar('l', VTERM_MOD_CTRL);
  expect_screen(terminal, kFixtures + "/x_entry_12.txt");
  terminal.type("3");
  EXPECT_TRUE(terminal.wait_until([&] { return terminal.row_text(3) == " introdurre x : 123"; }))
      << terminal.screen_text();
  EXPECT_EQ(terminal.bells(), 0);
}

// ---- the environment ------------------------------------------------------------------------

struct EnvironmentCase {
  const char* label;
  test_support::Environment environment;
  int rows, columns;
  bool colours;
  bool whole_screen;  // else the small-window notice
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
  *os << c.label;
}

class Environment : public testing::TestWithParam<EnvironmentCase> {};

// NO_COLOR (set and not empty) takes the colours away, on the screen and in the history left
// after the end; LINES and COLUMNS are not read: the window's real size counts.
TEST_P(Environment, DecidesColoursButNotTheSize) {
  const EnvironmentCase& c = GetParam();
  PtyTerminal terminal(RESIDUO_BINARY, {}, c.rows, c.columns, "xterm-256color", c.environment);
  if (!c.whole_screen) {
    EXPECT_TRUE(terminal.wait_for_text("servono almeno 80x24,")) << terminal.screen_text();
    return;
  }
  ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
  EXPECT_EQ(terminal.row_text(1), kTitle);
  EXPECT_EQ(terminal.cell(1, 0).foreground, c.colours ? 15 : -1);
  EXPECT_EQ(terminal.cell(3, 1).foreground, c.colours ? 12 : -1);
  terminal.type("5\n3\n13\n");
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  const auto residue_colour = [&] {
    for (int row = 0; row < terminal.rows(); ++row)
      if (terminal.row_text(row).rfind("RESIDUO :", 0) == 0)
        return terminal.cell(row, 0).foreground;
    return -2;
  };
  EXPECT_EQ(residue_colour(), c.colours ? 11 : -1);
  terminal.type("\n");
  ASSERT_EQ(terminal.wait_exit(), 0);
  // The history on the main screen has SGR colours only where the screen had colours.
  EXPECT_EQ(residue_colour(), c.colours ? 11 : -1);
  const std::string raw = terminal.raw_output();
  const std::string left_behind = raw.substr(raw.rfind("\033[?1049l"));
  EXPECT_EQ(left_behind.find("\033[0;") != std::string::npos, c.colours) << left_behind;
}

INSTANTIATE_TEST_SUITE_P(
    Variables, Environment,
    testing::Values(
        EnvironmentCase{"Colours", {}, 25, 80, true, true},
        EnvironmentCase{"NoColor", {{"NO_COLOR", "1"}}, 25, 80, false, true},
        EnvironmentCase{"EmptyNoColor", {{"NO_COLOR", ""}}, 25, 80, true, true},
        EnvironmentCase{
            "SmallLinesColumns", {{"LINES", "10"}, {"COLUMNS", "30"}}, 25, 80, true, true},
        EnvironmentCase{
            "LargeLinesColumns", {{"LINES", "25"}, {"COLUMNS", "80"}}, 20, 60, true, false}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// ---- terminals that cannot show the screen --------------------------------------------------

// A private terminfo entry, compiled into `directory` with tic.
bool compile_entry(const std::string& directory, const std::string& source) {
  const std::string file = directory + "/entry.src";
  std::ofstream(file) << source;
  const std::string command = "tic -x -o '" + directory + "' '" + file + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

struct RefusalCase {
  const char* label;
  std::string term;
  std::string entry_source;  // empty: TERM is in the system's database
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.label;
}

class RefusedTerminal : public testing::TestWithParam<RefusalCase> {};

// A terminal that cannot place the cursor (no cursor addressing, or a hard-copy or generic
// type) is refused with one line and status 1, and nothing of what the user typed is read: it
// stays for the shell.
TEST_P(RefusedTerminal, SaysWhyAndReadsNothing) {
  const RefusalCase& c = GetParam();
  test_support::Environment environment;
  std::string directory;
  if (!c.entry_source.empty()) {
    directory = testing::TempDir() + "residuo-terminfo-" + c.label;
    std::filesystem::create_directories(directory);
    ASSERT_TRUE(compile_entry(directory, c.entry_source)) << "tic failed";
    environment.push_back({"TERMINFO", directory});
  }
  const std::string script =
      std::string("'") + RESIDUO_BINARY + R"('; echo "status=$?"; read line; echo "left=$line")";
  PtyTerminal terminal("/bin/sh", {"-c", script}, 25, 80, c.term, environment);
  terminal.send("42\r");  // typed before residuo looks at the terminal
  EXPECT_TRUE(terminal.wait_for_text("left=")) << terminal.screen_text();
  const std::string screen = terminal.screen_text();
  // The rows as one text, for the line that the terminal wraps at 80 columns.
  std::string rows;
  for (int row = 0; row < terminal.rows(); ++row) {
    std::string text = terminal.row_text(row);
    text.resize(80, ' ');
    rows += text;
  }
  EXPECT_NE(rows.find("residuo: il terminale \"" + c.term +
                      "\" non sa posizionare il cursore; residuo ha bisogno di un terminale a "
                      "schermo intero o dell'input da una pipe"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("status=1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("left=42"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("calcolo del residuo"), std::string::npos) << screen;
  if (!directory.empty()) std::filesystem::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RefusedTerminal,
    testing::Values(RefusalCase{"Dumb", "dumb", ""},
                    RefusalCase{"HardCopy", "residuo-hardcopy",
                                "residuo-hardcopy|printing terminal,\n"
                                "\thc, cols#80, cup=\\E[%i%p1%d;%p2%dH, cr=\\r, ind=\\n,\n"},
                    RefusalCase{"Generic", "residuo-generic",
                                "residuo-generic|generic type,\n"
                                "\tgn, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH,\n"
                                "\tclear=\\E[H\\E[J, cr=\\r,\n"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// ---- standard output redirected -------------------------------------------------------------

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << "no file " << path;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string with_time_pattern(const std::string& transcript) {
  return std::regex_replace(transcript, kTimeLine, kTimeLabel + " <number> " + kTimeUnit);
}

// residuo > file or | tee log with the keyboard on a terminal: the dialogue runs on the
// terminal, and standard output gets the plain transcript a pipe gets.
TEST(RedirectedOutput, DialogueOnTheTerminalTranscriptOnStandardOutputAtTheEnd) {
  PtyTerminal terminal(RESIDUO_BINARY, {}, 25, 80, "xterm-256color", {},
                       test_support::StandardOutput::Pipe);
  ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
#ifndef RESIDUO_UNDER_WINE
  EXPECT_TRUE(terminal.alternate_screen());  // wine draws a console on the main screen
#endif
  terminal.type("5\n3\n13\n");
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  // Lines have scrolled off, but nothing goes out while the dialogue has the terminal.
  EXPECT_FALSE(terminal.wait_until([&] { return !terminal.piped_output().empty(); }, 300ms))
      << terminal.piped_output();
  terminal.type("\n");
  ASSERT_EQ(terminal.wait_exit(), 0);
  EXPECT_EQ(with_time_pattern(terminal.piped_output()), file_text(kTranscripts + "/simple.txt"));
  // The terminal got the session too, and no line of the transcript.
  EXPECT_FALSE(terminal.alternate_screen());
  const std::vector<std::string> lines = terminal.scrollback_and_screen();
  EXPECT_EQ(count_lines(lines, kTitle), 1) << joined(lines);
  EXPECT_EQ(count_lines(lines, "RESIDUO :       8"), 1) << joined(lines);
}

// residuo | tee log: tee writes the transcript to the same terminal as it gets it, so it gets
// it only once the terminal is given back; meanwhile the screen is the dialogue's alone. The
// transcript then follows the session's copy on the main screen, and the log has it whole.
TEST(RedirectedOutput, TeeOnTheSameTerminalNeverWritesOverTheDialogue) {
  const std::string log = std::filesystem::temp_directory_path() /
                          ("residuo-tee-test-" + std::to_string(getpid()) + ".log");
  PtyTerminal terminal("/bin/sh", {"-c", std::string(RESIDUO_BINARY) + " | tee " + log});
  ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
  // A whole calculation, then another: its screen is cleared, so the first one's screen is
  // history for the transcript.
  terminal.type("5\n3\n13\ns\n");
  ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
  terminal.type("7\n");
  ASSERT_TRUE(at_prompt(terminal, kPromptQ)) << terminal.screen_text();
  EXPECT_EQ(terminal.screen_text().find("RESIDUO"), std::string::npos) << terminal.screen_text();
  EXPECT_EQ(terminal.row_text(1), kTitle);
  EXPECT_EQ(terminal.row_text(3), std::string(kPromptX) + " 7");
  EXPECT_EQ(terminal.row_text(7), kPromptQ);
  EXPECT_EQ(terminal.screen_text().find(kTitle, terminal.screen_text().find(kTitle) + 1),
            std::string::npos)
      << terminal.screen_text();
  // Ctrl+D on the empty entry of q ends the input there.
  terminal.unichar('d', VTERM_MOD_CTRL);
  EXPECT_EQ(terminal.wait_exit(), 0);  // tee's
  EXPECT_FALSE(terminal.alternate_screen());
  const std::vector<std::string> lines = terminal.scrollback_and_screen();
  // Once in the session's copy, once from tee.
  EXPECT_EQ(count_lines(lines, "RESIDUO :       8"), 2) << joined(lines);
  EXPECT_EQ(count_lines(lines, kTitle), 4) << joined(lines);
  const std::string transcript = file_text(log);
  std::filesystem::remove(log);
  EXPECT_NE(transcript.find("RESIDUO :       8\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find(std::string(kPromptX) + " 7\n"), std::string::npos) << transcript;
}

// At Ctrl+Z the terminal is given back, and so the transcript held so far goes out: tee has
// written it to the terminal before the job stops. fg brings the dialogue back, untouched,
// and the end writes only what came after.
TEST(RedirectedOutput, TeeGetsTheTranscriptAtCtrlZ) {
  const std::string log = std::filesystem::temp_directory_path() /
                          ("residuo-tee-stop-test-" + std::to_string(getpid()) + ".log");
  PtyTerminal shell = interactive_shell();
  ASSERT_TRUE(shell.wait_for_text("$"));
  shell.type(std::string(RESIDUO_BINARY) + " | tee " + log + "\n");
  ASSERT_TRUE(at_prompt(shell, kPromptX)) << shell.screen_text();
  shell.type("5\n3\n13\ns\n");
  ASSERT_TRUE(at_prompt(shell, kPromptX)) << shell.screen_text();
  EXPECT_EQ(file_text(log), "");

  shell.unichar('z', VTERM_MOD_CTRL);
  ASSERT_TRUE(shell.wait_until([&] {
    return !shell.alternate_screen() && shell.screen_text().find("Stopped") != std::string::npos;
  })) << shell.screen_text();
  const std::string stopped = shell.screen_text();
  const auto residue = stopped.find("RESIDUO :       8");
  ASSERT_NE(residue, std::string::npos) << stopped;
  EXPECT_LT(residue, stopped.find("Stopped")) << stopped;

  shell.type("fg\n");
  ASSERT_TRUE(shell.wait_until([&] {
    return shell.alternate_screen() && shell.row_text(3) == kPromptX && shell.cursor_visible();
  })) << shell.screen_text();
  EXPECT_EQ(shell.screen_text().find("RESIDUO"), std::string::npos) << shell.screen_text();
  shell.unichar('d', VTERM_MOD_CTRL);
  ASSERT_TRUE(shell.wait_until([&] { return !shell.alternate_screen(); }));
  shell.type("exit\n");
  shell.wait_exit();
  const std::string transcript = file_text(log);
  std::filesystem::remove(log);
  const auto in_log = transcript.find("RESIDUO :       8\n");
  EXPECT_NE(in_log, std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("RESIDUO :", in_log + 1), std::string::npos) << transcript;
  EXPECT_NE(transcript.rfind(kPromptX), std::string::npos) << transcript;
}

// A reader that went away while the dialogue had the terminal is found when the transcript
// goes out: the program ends with the output's status, the terminal restored.
TEST(RedirectedOutput, ReaderGoneEndsWithTheOutputStatus) {
  PtyTerminal terminal(RESIDUO_BINARY, {}, 25, 80, "xterm-256color", {},
                       test_support::StandardOutput::Pipe);
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.type("5\n3\n13\ns\n");
  ASSERT_TRUE(at_prompt(terminal, kPromptX));
  terminal.close_pipe();
  terminal.type("5\n3\n13\n\n");
  EXPECT_EQ(terminal.wait_exit(), 74);
  EXPECT_FALSE(terminal.alternate_screen());
}

#ifndef RESIDUO_UNDER_WINE
// A folder of its own under the temporary folder, gone with it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "residuo-test-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// residuo > file shares no screen with the dialogue: the file gets the transcript as it goes,
// before every wait for a key, as a pipe does. A kill that leaves nothing to clean up (SIGKILL,
// the out-of-memory killer) loses nothing of the calculations done.
TEST(RedirectedOutput, FileGetsTheTranscriptAsItGoes) {
  const TemporaryFolder folder;
  const std::string log = folder.file("session.txt");
  PtyTerminal terminal("/bin/sh", {"-c", R"(exec "$0" > "$1")", RESIDUO_BINARY, log});
  ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
  terminal.type("5\n3\n13\n");
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  terminal.type("s\n7\n222\n1001\n");
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  terminal.type("s\n");
  ASSERT_TRUE(terminal.wait_until([&] {
    return terminal.row_text(3) == kPromptX &&
           terminal.screen_text().find("896") == std::string::npos;
  })) << terminal.screen_text();
  terminal.signal(SIGKILL);
  EXPECT_EQ(terminal.wait_exit(), 128 + SIGKILL);
  const std::string transcript = file_text(log);
  EXPECT_NE(transcript.find("RESIDUO :       8\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("RESIDUO :     896\n"), std::string::npos) << transcript;
}

struct NeverReadCase {
  const char* label;
  int signal;
  int status;
};

void PrintTo(const NeverReadCase& c, std::ostream* os) {
  *os << c.label;
}

class ReaderThatNeverReads : public testing::TestWithParam<NeverReadCase> {};

// A reader that never reads (a FIFO opened and left alone) fills and blocks the transcript's
// last write, after the terminal is given back and the end holds signals off; an ending signal
// then still ends the program, with its status, at once.
TEST_P(ReaderThatNeverReads, DoesNotKeepASignalFromEndingTheProgram) {
  const TemporaryFolder folder;
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PtyTerminal terminal("/bin/sh", {"-c", R"(exec "$0" > "$1")", RESIDUO_BINARY, fifo});
  ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
  // Far more than the FIFO holds (some 300 bytes a calculation).
  std::string keys;
  for (int i = 0; i < 400; ++i)
    keys += "5\r3\r13\rs\r";
  terminal.send(keys + "5\r3\r13\r\r");
  // The end has begun and the last write fills the FIFO.
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_TRUE(terminal.wait_until(
      [&] {
        int unread = 0;
        return !terminal.alternate_screen() && ioctl(reader, FIONREAD, &unread) == 0 &&
               unread == capacity;
      },
      20000ms))
      << terminal.screen_text();
  const auto signalled = std::chrono::steady_clock::now();
  terminal.signal(GetParam().signal);
  EXPECT_EQ(terminal.wait_exit(1000ms), GetParam().status);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1000ms);
  close(reader);
}

INSTANTIATE_TEST_SUITE_P(Signals, ReaderThatNeverReads,
                         testing::Values(NeverReadCase{"Sigterm", SIGTERM, 1},
                                         NeverReadCase{"Sighup", SIGHUP, 1},
                                         NeverReadCase{"Sigint", SIGINT, 130},
                                         NeverReadCase{"Sigquit", SIGQUIT, 128 + SIGQUIT}),
                         [](const testing::TestParamInfo<NeverReadCase>& param_info) {
                           return std::string(param_info.param.label);
                         });

struct RedirectedSignal {
  const char* label;
  int signal;
  int status;
};

void PrintTo(const RedirectedSignal& c, std::ostream* os) {
  *os << c.label;
}

class RedirectedOutputSignal : public testing::TestWithParam<RedirectedSignal> {};

// With standard output redirected a signal ends the program as on a terminal alone: the
// terminal given back, then the signal's status; SIGPIPE from outside too, though a write of
// the program's own to a pipe without a reader fails instead (ReaderGoneEndsWithTheOutputStatus).
TEST_P(RedirectedOutputSignal, EndsWithTheSignalsStatus) {
  PtyTerminal terminal(RESIDUO_BINARY, {}, 25, 80, "xterm-256color", {},
                       test_support::StandardOutput::Pipe);
  ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
  terminal.type("5\n3\n13\n");
  ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
  terminal.signal(GetParam().signal);
  EXPECT_EQ(terminal.wait_exit(), GetParam().status);
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_NE(terminal.piped_output().find("RESIDUO :       8\n"), std::string::npos)
      << terminal.piped_output();
}

INSTANTIATE_TEST_SUITE_P(Signals, RedirectedOutputSignal,
                         testing::Values(RedirectedSignal{"Sigpipe", SIGPIPE, 128 + SIGPIPE},
                                         RedirectedSignal{"Sigquit", SIGQUIT, 128 + SIGQUIT},
                                         RedirectedSignal{"Sigterm", SIGTERM, 1},
                                         RedirectedSignal{"Sigint", SIGINT, 130}),
                         [](const testing::TestParamInfo<RedirectedSignal>& param_info) {
                           return std::string(param_info.param.label);
                         });
#endif

#ifndef RESIDUO_UNDER_WINE
// ---- a small stack --------------------------------------------------------------------------

// Nothing large lives on the stack: a session runs with a stack of 256 KiB, on the terminal and
// with its standard output on a file.
TEST(SmallStack, TerminalSessionRuns) {
  const std::string log = std::filesystem::temp_directory_path() /
                          ("residuo-stack-test-" + std::to_string(getpid()) + ".log");
  for (const bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "residuo > log" : "residuo");
    const std::string command = redirected ? R"(exec "$0" > "$1")" : R"(exec "$0")";
    PtyTerminal terminal("/bin/sh", {"-c", "ulimit -s 256 && " + command, RESIDUO_BINARY, log});
    ASSERT_TRUE(at_prompt(terminal, kPromptX)) << terminal.screen_text();
    terminal.type("5\n3\n13\n");
    ASSERT_TRUE(at_repeat_question(terminal)) << terminal.screen_text();
    terminal.type("\n");
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(count_lines(terminal.scrollback_and_screen(), "RESIDUO :       8"), 1)
        << joined(terminal.scrollback_and_screen());
    if (redirected) {
      EXPECT_EQ(with_time_pattern(file_text(log)), file_text(kTranscripts + "/simple.txt"));
      std::filesystem::remove(log);
    }
  }
}
#endif

}  // namespace
