// The terminal device in a pseudo-terminal, through a small driver program: colours, keys as
// terminals send them, cursor shape, bell, resize, signals, hangup and the screen left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>

#include "support/child_process.hpp"
#include "support/pty_terminal.hpp"

namespace {

using test_support::PtyTerminal;
using namespace std::chrono_literals;

// The driver names each key on the line above the cursor.
std::string last_key_line(const PtyTerminal& terminal) {
  return terminal.cursor_row() > 0 ? terminal.row_text(terminal.cursor_row() - 1) : "";
}

bool started(PtyTerminal& terminal) {
  return terminal.wait_until([&] { return terminal.row_text(1).find("C15") != std::string::npos; });
}

// The driver's start-up screen: the title in bright white, then C00..C15 each in its colour,
// all on black.
void expect_start_screen(const PtyTerminal& terminal, bool eight_colours = false,
                         bool whole_screen = true) {
  EXPECT_EQ(terminal.row_text(0), "terminal driver");
  EXPECT_EQ(terminal.row_text(1), "C00C01C02C03C04C05C06C07C08C09C10C11C12C13C14C15");
  for (int colour = 0; colour < 16; ++colour) {
    for (int i = 0; i < 3; ++i) {
      const auto cell = terminal.cell(1, colour * 3 + i);
      SCOPED_TRACE("colour " + std::to_string(colour));
      if (eight_colours) {
        EXPECT_EQ(cell.foreground, colour & 7);
        EXPECT_EQ(cell.bold, colour >= 8);
      } else {
        EXPECT_EQ(cell.foreground, colour);
        EXPECT_FALSE(cell.bold);
      }
      EXPECT_EQ(cell.background, 0);
    }
  }
  const auto title = terminal.cell(0, 0);
  EXPECT_EQ(title.foreground, eight_colours ? 7 : 15);
  EXPECT_EQ(title.background, 0);
  // Blank cells of the model are black too, not the terminal's default background, on the
  // program's screen and in the copy left on the main screen, whose lines are whole (the copy
  // ends with the last line that holds text).
  EXPECT_EQ(terminal.cell(0, 79).background, 0);
  EXPECT_EQ(terminal.cell(1, 79).background, 0);
  if (whole_screen) {
    EXPECT_EQ(terminal.cell(20, 70).background, 0);
  }
}

TEST(TerminalDevice, ShowsTheScreenInItsColoursWithTheCursorAfterIt) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal)) << terminal.screen_text();
  expect_start_screen(terminal);
  EXPECT_TRUE(terminal.alternate_screen());
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_EQ(terminal.cursor_row(), 2);
  EXPECT_EQ(terminal.cursor_column(), 0);
}

TEST(TerminalDevice, EightColourTerminalGetsBoldForTheBrightColours) {
  PtyTerminal terminal(TERMINAL_DRIVER, {}, 25, 80, "xterm");
  ASSERT_TRUE(started(terminal)) << terminal.screen_text();
  expect_start_screen(terminal, true);
}

struct KeyCase {
  const char* what;
  std::function<void(PtyTerminal&)> press;
  const char* named;
};

void expect_keys(PtyTerminal& terminal, const std::vector<KeyCase>& cases) {
  for (const auto& key : cases) {
    SCOPED_TRACE(key.what);
    key.press(terminal);
    const std::string expected = std::string("key ") + key.named;
    EXPECT_TRUE(terminal.wait_until([&] { return last_key_line(terminal) == expected; }, 3000ms))
        << "shown: " << last_key_line(terminal);
  }
}

auto vkey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE) {
  return [=](PtyTerminal& t) { t.key(key, modifiers); };
}
auto uni(char32_t c, VTermModifier modifiers = VTERM_MOD_NONE) {
  return [=](PtyTerminal& t) { t.unichar(c, modifiers); };
}
auto bytes(const std::string& text) {
  return [=](PtyTerminal& t) { t.send(text); };
}

TEST(TerminalDevice, DeliversEveryKeyAsTerminalsSendIt) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal)) << terminal.screen_text();
  const std::vector<KeyCase> cases = {
      {"letter", uni('a'), "Character U+0061"},
      {"digit", uni('7'), "Character U+0037"},
      {"blank", uni(' '), "Character U+0020"},
      {"double quote", uni('"'), "Character U+0022"},
      {"accented letter", uni(U'è'), "Character U+00E8"},
      {"euro sign", uni(U'€'), "Character U+20AC"},
      {"Enter (CR)", vkey(VTERM_KEY_ENTER), "Enter"},
      {"Enter (LF)", bytes("\n"), "Enter"},
      {"keypad Enter", vkey(VTERM_KEY_KP_ENTER), "Enter"},
      {"Backspace (DEL)", vkey(VTERM_KEY_BACKSPACE), "Backspace"},
      {"Backspace (BS)", bytes("\b"), "Backspace"},
      {"Backspace (127)", bytes("\x7f"), "Backspace"},
      {"Tab", vkey(VTERM_KEY_TAB), "Tab"},
      {"Left", vkey(VTERM_KEY_LEFT), "Left"},
      {"Right", vkey(VTERM_KEY_RIGHT), "Right"},
      {"Home", vkey(VTERM_KEY_HOME), "Home"},
      {"End", vkey(VTERM_KEY_END), "End"},
      {"Ins", vkey(VTERM_KEY_INS), "Insert"},
      {"Ins again", vkey(VTERM_KEY_INS), "Insert"},
      {"Del", vkey(VTERM_KEY_DEL), "Delete"},
      {"Ctrl+Left", vkey(VTERM_KEY_LEFT, VTERM_MOD_CTRL), "CtrlLeft"},
      {"Ctrl+Right", vkey(VTERM_KEY_RIGHT, VTERM_MOD_CTRL), "CtrlRight"},
      {"Ctrl+End", vkey(VTERM_KEY_END, VTERM_MOD_CTRL), "CtrlEnd"},
      {"Esc", vkey(VTERM_KEY_ESCAPE), "Escape"},
      {"Ctrl+K", uni('k', VTERM_MOD_CTRL), "Control K"},
      {"Ctrl+B", uni('b', VTERM_MOD_CTRL), "Control B"},
      {"Ctrl+E", uni('e', VTERM_MOD_CTRL), "Control E"},
      {"Ctrl+R", uni('r', VTERM_MOD_CTRL), "Control R"},
      {"Ctrl+S", uni('s', VTERM_MOD_CTRL), "Control S"},
      {"Ctrl+Q", uni('q', VTERM_MOD_CTRL), "Control Q"},
      {"Ctrl+U", uni('u', VTERM_MOD_CTRL), "Control U"},
      {"F1", vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))), "Function 1"},
      {"F5", vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(5))), "Function 5"},
      {"F12", vkey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(12))), "Function 12"},
      {"Up", vkey(VTERM_KEY_UP), "Other"},
      {"Page Down", vkey(VTERM_KEY_PAGEDOWN), "Other"},
      {"Alt+x", uni('x', VTERM_MOD_ALT), "Other"},
      {"a key after Alt+x", uni('y'), "Character U+0079"},
      {"an unknown sequence", bytes("\033[99;9~"), "Other"},
      {"a key after it", uni('z'), "Character U+007A"},
  };
  expect_keys(terminal, cases);
}

// The keys of every terminal family, under a terminfo entry that names none of them (screen
// names no Ctrl+Left, no PuTTY, rxvt or Linux console key, no keypad key).
TEST(TerminalDevice, KeysWorkWhereTerminfoDoesNotNameThem) {
  PtyTerminal terminal(TERMINAL_DRIVER, {}, 25, 80, "screen");
  ASSERT_TRUE(started(terminal)) << terminal.screen_text();
  expect_keys(terminal, {
                            {"Ctrl+Left", bytes("\033[1;5D"), "CtrlLeft"},
                            {"Ctrl+Right", bytes("\033[1;5C"), "CtrlRight"},
                            {"Ctrl+End", bytes("\033[1;5F"), "CtrlEnd"},
                            {"Left", vkey(VTERM_KEY_LEFT), "Left"},
                            {"Esc", vkey(VTERM_KEY_ESCAPE), "Escape"},
                            {"PuTTY Home", bytes("\033[1~"), "Home"},
                            {"PuTTY End", bytes("\033[4~"), "End"},
                            {"PuTTY F1", bytes("\033[11~"), "Function 1"},
                            {"rxvt Ctrl+Left", bytes("\033Od"), "CtrlLeft"},
                            {"rxvt Ctrl+End", bytes("\033[8^"), "CtrlEnd"},
                            {"Linux console F5", bytes("\033[[E"), "Function 5"},
                            {"keypad 0", bytes("\033Op"), "Character U+0030"},
                            {"keypad 9", bytes("\033Oy"), "Character U+0039"},
                            {"keypad Enter", bytes("\033OM"), "Enter"},
                            {"Shift+Tab", bytes("\033[Z"), "Other"},
                            {"a key after it", uni('z'), "Character U+007A"},
                        });
}

// Without a locale (the C locale) characters beyond ASCII arrive whole, and what is not UTF-8
// is one key that takes nothing after it.
TEST(TerminalDevice, CharactersArriveWholeInTheCLocale) {
  PtyTerminal terminal(
      TERMINAL_DRIVER, {}, 25, 80, "xterm-256color",
      {{"LANG", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}});
  ASSERT_TRUE(started(terminal)) << terminal.screen_text();
  expect_keys(terminal, {
                            {"accented letter", uni(U'\u00f9'), "Character U+00F9"},
                            {"euro sign", uni(U'\u20ac'), "Character U+20AC"},
                            {"a Latin-1 byte", bytes("\xf9"), "Other"},
                            {"a key after it", uni('a'), "Character U+0061"},
                        });
}

// A TERM the terminfo database lacks: colours where the name or COLORTERM says the terminal has
// them, none otherwise; the keys work either way.
struct FallbackCase {
  const char* label;
  const char* term;
  std::optional<std::string> colorterm;
  bool colours;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
  *os << "TERM=" << c.term << (c.colorterm ? " COLORTERM=" + *c.colorterm : "");
}

class UnknownTerm : public testing::TestWithParam<FallbackCase> {};

TEST_P(UnknownTerm, FallsBackToAnEntryThatFits) {
  const FallbackCase& c = GetParam();
  PtyTerminal terminal(TERMINAL_DRIVER, {}, 25, 80, c.term, {{"COLORTERM", c.colorterm}});
  ASSERT_TRUE(started(terminal)) << terminal.screen_text();
  if (c.colours) {
    expect_start_screen(terminal);
  } else {
    EXPECT_EQ(terminal.row_text(0), "terminal driver");
    EXPECT_EQ(terminal.cell(1, 45).foreground, -1);  // C15 in the terminal's own colour
  }
  expect_keys(terminal, {
                            {"Home", bytes("\033[H"), "Home"},
                            {"End", bytes("\033[4~"), "End"},
                            {"Ins", bytes("\033[2~"), "Insert"},
                            {"Del", bytes("\033[3~"), "Delete"},
                            {"F5", bytes("\033[15~"), "Function 5"},
                            {"F12", bytes("\033[24~"), "Function 12"},
                            {"Ctrl+Left", bytes("\033[1;5D"), "CtrlLeft"},
                        });
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnknownTerm,
    testing::Values(FallbackCase{"Kitty", "xterm-kitty", std::nullopt, true},
                    FallbackCase{"Alacritty", "alacritty", std::nullopt, true},
                    FallbackCase{"Foot", "foot", std::nullopt, true},
                    FallbackCase{"Wezterm", "wezterm", std::nullopt, true},
                    FallbackCase{"Ghostty", "xterm-ghostty", std::nullopt, true},
                    FallbackCase{"Name256color", "residuo-unknown-256color", std::nullopt, true},
                    FallbackCase{"NameDirect", "residuo-unknown-direct", std::nullopt, true},
                    FallbackCase{"ColortermTruecolor", "residuo-unknown", "truecolor", true},
                    FallbackCase{"Colorterm24bit", "residuo-unknown", "24bit", true},
                    FallbackCase{"Plain", "residuo-unknown", std::nullopt, false},
                    FallbackCase{"PlainWithOtherColorterm", "residuo-unknown", "yes", false}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(TerminalDevice, EscapeArrivesWithoutTheLongDelay) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  const auto start = std::chrono::steady_clock::now();
  terminal.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(terminal.wait_until([&] { return last_key_line(terminal) == "key Escape"; }));
  // ncurses' own default waits a whole second before it gives a lone Esc.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 600ms);
}

TEST(TerminalDevice, InsertSwitchesTheCursorShapeAndBellRings) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  terminal.key(VTERM_KEY_INS);
  EXPECT_TRUE(
      terminal.wait_until([&] { return terminal.cursor_shape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
  terminal.key(VTERM_KEY_INS);
  EXPECT_TRUE(terminal.wait_until(
      [&] { return terminal.cursor_shape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));
  terminal.unichar('b');
  EXPECT_TRUE(terminal.wait_until([&] { return terminal.bells() == 1; }));
}

// The screen the driver leaves behind after "q": back on the main screen, its text and colours
// are still there, and the cursor is the terminal's own again.
void expect_left_behind(const PtyTerminal& terminal) {
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_TRUE(terminal.cursor_visible());
  expect_start_screen(terminal, false, false);
}

TEST(TerminalDevice, NormalEndLeavesTheLastScreenOnTheMainScreen) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  terminal.key(VTERM_KEY_INS);  // block cursor: the end must give the terminal's own back
  terminal.unichar('q');
  EXPECT_EQ(terminal.wait_exit(), 0);
  expect_left_behind(terminal);
  EXPECT_NE(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_EQ(terminal.last_cursor_shape_request(), 0);  // DECSCUSR 0: the terminal's own shape
}

// Where the terminal wraps as soon as its last column is written, the copy's lines stop one
// column short of it: a whole line there would take two.
TEST(TerminalDevice, CopyOnATerminalThatWrapsAtOnceKeepsOneLineALine) {
  PtyTerminal terminal(TERMINAL_DRIVER, {}, 25, 80, "residuo-no-xenl",
                       {{"TERMINFO", std::string(TEST_TERMINFO)}});
  ASSERT_TRUE(started(terminal));
  terminal.unichar('q');
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_EQ(terminal.row_text(0), "terminal driver");
  EXPECT_EQ(terminal.row_text(1), "C00C01C02C03C04C05C06C07C08C09C10C11C12C13C14C15");
  EXPECT_EQ(terminal.cell(1, 78).background, 0);
  EXPECT_EQ(terminal.cell(1, 79).background, -1);
}

// At the end the cursor gets the terminal's default shape back: DECSCUSR 0 where the terminal
// sets shapes (Ss; xterm's Se would force a steady block). Where it has no Ss no shape was ever
// sent, and nothing is sent at the end either, not even an Se it may have, unless the terminal
// is known to obey DECSCUSR all the same (rxvt-unicode, kitty).
struct ShapeResetCase {
  const char* label;
  const char* term;
  int last_request;                // -1: none at all
  const char* variable = nullptr;  // a terminal's own variable, set to 1
};

void PrintTo(const ShapeResetCase& c, std::ostream* os) {
  *os << "TERM=" << c.term;
}

class CursorShapeAtTheEnd : public testing::TestWithParam<ShapeResetCase> {};

TEST_P(CursorShapeAtTheEnd, IsTheTerminalsOwn) {
  test_support::Environment environment{{"TERMINFO", std::string(TEST_TERMINFO)}};
  // Whatever terminal runs the tests, only the case's variable says which one this is.
  for (const char* name : {"KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "ALACRITTY_LOG",
                           "WEZTERM_PANE", "WEZTERM_EXECUTABLE", "MLTERM", "VTE_VERSION"}) {
    environment.push_back({name, std::nullopt});
  }
  if (GetParam().variable != nullptr) environment.push_back({GetParam().variable, "1"});
  PtyTerminal terminal(TERMINAL_DRIVER, {}, 25, 80, GetParam().term, environment);
  ASSERT_TRUE(started(terminal));
  terminal.key(VTERM_KEY_INS);
  terminal.unichar('q');
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_EQ(terminal.last_cursor_shape_request(), GetParam().last_request);
  if (GetParam().last_request == 0) {
    EXPECT_NE(terminal.raw_output().find("\033[2 q"), std::string::npos);  // the insert shape
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CursorShapeAtTheEnd,
    testing::Values(ShapeResetCase{"Tmux", "tmux-256color", 0}, ShapeResetCase{"Xterm", "xterm", 0},
                    ShapeResetCase{"SeOnly", "residuo-se-only", -1},
                    ShapeResetCase{"Screen", "screen", -1}, ShapeResetCase{"Linux", "linux", -1},
                    ShapeResetCase{"RxvtUnicodeWithoutSs", "rxvt-unicode-256color", 0},
                    ShapeResetCase{"KittyWithoutSs", "xterm-kitty", 0},
                    ShapeResetCase{"ScreenInsideKitty", "screen", -1, "KITTY_WINDOW_ID"},
                    ShapeResetCase{"OtherInsideKitty", "residuo-se-only", -1, "KITTY_WINDOW_ID"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The cursor's colour, a light grey that shows on the black cells, is set while the program has
// the terminal and put back at the end on terminals known to take it: OSC 12 and OSC 112 by the
// entry's Cs and Cr, or by the names of those whose entries lack them (rxvt-unicode); mlterm's
// default foreground, which its underline cursor takes, put back as mlterm told it. Nothing goes
// to any other terminal: screen and the Linux console would show it.
struct ColourCase {
  const char* label;
  const char* term;
  std::string set;                 // empty: nothing at all
  std::string reset;               // the last that goes out
  std::string answer = {};         // what the terminal answers to the program's request
  const char* variable = nullptr;  // a terminal's own variable, set to 1
};

void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << "TERM=" << c.term;
}

class CursorColour : public testing::TestWithParam<ColourCase> {};

TEST_P(CursorColour, OnlyForTerminalsThatTakeIt) {
  const ColourCase& c = GetParam();
  test_support::Environment environment;
  for (const char* name : {"KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "ALACRITTY_LOG",
                           "WEZTERM_PANE", "WEZTERM_EXECUTABLE", "MLTERM", "VTE_VERSION"}) {
    environment.push_back({name, std::nullopt});
  }
  if (c.variable != nullptr) environment.push_back({c.variable, "1"});
  PtyTerminal terminal(TERMINAL_DRIVER, {}, 25, 80, c.term, environment);
  ASSERT_TRUE(started(terminal));
  if (!c.set.empty()) {
    EXPECT_NE(terminal.raw_output().find(c.set), std::string::npos);
    EXPECT_EQ(terminal.raw_output().find(c.reset), std::string::npos);
  }
  if (!c.answer.empty()) {
    terminal.send(c.answer);
    terminal.unichar('k');  // the answer is no key: k is the next one
    ASSERT_TRUE(
        terminal.wait_until([&] { return last_key_line(terminal) == "key Character U+006B"; }));
  }
  terminal.unichar('q');
  EXPECT_EQ(terminal.wait_exit(), 0);
  const std::string output = terminal.raw_output();
  if (!c.set.empty()) {
    ASSERT_NE(output.rfind(c.reset), std::string::npos);
    EXPECT_GT(output.rfind(c.reset), output.rfind(c.set));
  } else {
    EXPECT_EQ(output.find("\033]1"), std::string::npos);
  }
}

const std::string kGreyCursor = "\033]12;#aaaaaa\a";
const std::string kCursorBack = "\033]112\a";
const std::string kGreyForeground = "\033]10;?\a\033]10;#aaaaaa\a";

INSTANTIATE_TEST_SUITE_P(
    Terminals, CursorColour,
    testing::Values(ColourCase{"Xterm", "xterm-256color", kGreyCursor, kCursorBack},
                    ColourCase{"Tmux", "tmux-256color", kGreyCursor, kCursorBack},
                    ColourCase{"Vte", "vte-256color", kGreyCursor, kCursorBack},
                    ColourCase{"RxvtUnicode", "rxvt-unicode-256color", kGreyCursor, kCursorBack},
                    ColourCase{"Mlterm", "mlterm", kGreyForeground, "\033]10;rgb:0000/0000/0000\a",
                               "\033]10;rgb:0000/0000/0000\033\\"},
                    ColourCase{"MltermUnanswered", "mlterm", kGreyForeground, "\033]110\a"},
                    ColourCase{"MltermAsXterm", "xterm", kGreyForeground,
                               "\033]10;rgb:ffff/ffff/ffff\a", "\033]10;rgb:ffff/ffff/ffff\a",
                               "MLTERM"},
                    ColourCase{"Screen", "screen", "", ""}, ColourCase{"Linux", "linux", "", ""},
                    ColourCase{"Vt100", "vt100", "", ""}, ColourCase{"St", "st-256color", "", ""},
                    ColourCase{"ScreenInsideKitty", "screen", "", "", "", "KITTY_WINDOW_ID"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The last screen that does not reach the terminal is not lost in silence: status 74, and a
// line on standard error (here the same terminal, which still takes it).
TEST(TerminalDevice, ALastScreenThatCannotBeWrittenEndsWith74) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  terminal.unichar('w');
  terminal.unichar('q');
  EXPECT_EQ(terminal.wait_exit(), 74);
  EXPECT_NE(terminal.screen_text().find("residuo: scrittura sul terminale non riuscita: "),
            std::string::npos)
      << terminal.screen_text();
}

TEST(TerminalDevice, CtrlCIsAKeyAndEndsWithTheBreakStatus) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  terminal.unichar('c', VTERM_MOD_CTRL);
  EXPECT_EQ(terminal.wait_exit(), 130);
  expect_left_behind(terminal);
  EXPECT_EQ(terminal.row_text(2), "*Break*");
}

struct SignalCase {
  int number;
  int status;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << "signal " << c.number << ", status " << c.status;
}

class TerminalSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(TerminalSignal, EndsPromptlyWithTheTerminalRestored) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  terminal.signal(GetParam().number);
  EXPECT_EQ(terminal.wait_exit(2000ms), GetParam().status);
  expect_left_behind(terminal);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 1},
                                         SignalCase{SIGHUP, 1}),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.number);
                         });

TEST(TerminalDevice, HangupEndsTheProgramWithinASecond) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  terminal.close_master();
  EXPECT_EQ(terminal.wait_exit(1000ms), 1);
}

TEST(TerminalDevice, SleepsWhileWaitingForAKey) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  int running = 0;
  for (int sample = 0; sample < 10; ++sample) {
    terminal.wait_until([] { return false; }, 20ms);
    if (test_support::process_state(terminal.pid()) == 'R') ++running;
  }
  EXPECT_LE(running, 1);
}

TEST(TerminalDevice, ResizeRedrawsAndASmallWindowShowsTheNotice) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  terminal.resize(30, 100);
  ASSERT_TRUE(
      terminal.wait_until([&] { return terminal.row_text(1).find("C15") != std::string::npos; }));
  expect_start_screen(terminal);

  // Twenty keys push the cursor down to line 23 of the model.
  for (int i = 0; i < 20; ++i)
    terminal.unichar('a');
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor_row() == 22; }))
      << terminal.screen_text();

  // Too small for the screen: the notice alone, in the notice's colour, while keys still reach
  // the program.
  terminal.resize(8, 40);
  ASSERT_TRUE(terminal.wait_until([&] {
    return terminal.row_text(2) == "        finestra troppo piccola:" &&
           terminal.row_text(4) == "        ora 40x8" && !terminal.cursor_visible();
  })) << terminal.screen_text();
  EXPECT_EQ(terminal.cell(2, 8).foreground, 14);
  EXPECT_EQ(terminal.cell(2, 8).background, 0);
  EXPECT_EQ(terminal.screen_text().find("terminal driver"), std::string::npos);
  terminal.unichar('z');

  terminal.resize(25, 80);
  ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(0) == "terminal driver"; }))
      << terminal.screen_text();
  expect_start_screen(terminal);
  EXPECT_EQ(terminal.row_text(22), "key Character U+007A");
  EXPECT_EQ(terminal.cursor_row(), 23);
  EXPECT_TRUE(terminal.cursor_visible());
}

// Ctrl+L belongs to the terminal: it paints the screen again and is no key of the program's.
TEST(TerminalDevice, CtrlLRepaintsAndIsNoKey) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  terminal.unichar('a');
  ASSERT_TRUE(
      terminal.wait_until([&] { return last_key_line(terminal) == "key Character U+0061"; }));
  const auto before = terminal.raw_output().size();
  terminal.unichar('l', VTERM_MOD_CTRL);
  ASSERT_TRUE(terminal.wait_until([&] {
    return terminal.raw_output().find("terminal driver", before) != std::string::npos;
  })) << "not painted again";
  terminal.unichar('b');  // the driver beeps for b
  ASSERT_TRUE(
      terminal.wait_until([&] { return last_key_line(terminal) == "key Character U+0062"; }));
  EXPECT_EQ(terminal.row_text(2), "key Character U+0061");
  EXPECT_EQ(terminal.bells(), 1);
  expect_start_screen(terminal);
}

// xterm's keypad-transmit mode (application cursor keys and keypad), and the normal modes.
const std::string kKeypadTransmit = "\033[?1h\033=";
const std::string kKeypadLocal = "\033[?1l\033>";
// Bracketed paste, on and off.
const std::string kPasteOn = "\033[?2004h";
const std::string kPasteOff = "\033[?2004l";

// The modes the device sets while it has the terminal. Keypad-transmit mode is never on: in it
// some terminals send the keypad's editing keys as its digits. The cursor keys and the keypad
// are put in their normal modes, whatever another program left, and the terminal is asked who
// it is. A paste is told from typing only in bracketed paste mode, which is on from the start
// and off once the terminal is given back.
TEST(TerminalDevice, ModesOnlyWhileTheProgramHasTheTerminal) {
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  EXPECT_EQ(terminal.raw_output().find(kKeypadTransmit), std::string::npos);
  EXPECT_NE(terminal.raw_output().find(kKeypadLocal + "\033[>c"), std::string::npos);
  const auto set = terminal.raw_output().find(kPasteOn);
  ASSERT_NE(set, std::string::npos);
  EXPECT_EQ(terminal.raw_output().find(kPasteOff, set), std::string::npos);
  terminal.key(VTERM_KEY_LEFT);  // libvterm follows the mode: ESC [ D
  ASSERT_TRUE(terminal.wait_until([&] { return last_key_line(terminal) == "key Left"; }));
  terminal.paste("\033[D");  // pasted, a sequence is no key
  terminal.unichar('k');
  ASSERT_TRUE(
      terminal.wait_until([&] { return last_key_line(terminal) == "key Character U+006B"; }));
  EXPECT_EQ(terminal.row_text(terminal.cursor_row() - 2), "key Left");
  terminal.unichar('q');
  EXPECT_EQ(terminal.wait_exit(), 0);
  const std::string output = terminal.raw_output();
  EXPECT_EQ(output.find(kKeypadTransmit), std::string::npos);
  EXPECT_FALSE(terminal.private_mode_set(2004));
}

TEST(TerminalDevice, CtrlZComesBackWithTheWholeScreen) {
  // In the pseudo-terminal's own session the stop itself is void (an orphaned process group),
  // but the device still leaves curses mode and repaints: the screen must come back whole.
  PtyTerminal terminal(TERMINAL_DRIVER);
  ASSERT_TRUE(started(terminal));
  const auto before = terminal.raw_output().size();
  terminal.unichar('z', VTERM_MOD_CTRL);
  // The repaint starts with the return to the alternate screen.
  ASSERT_TRUE(terminal.wait_until(
      [&] { return terminal.raw_output().find("\033[?1049h", before) != std::string::npos; }));
  // Bracketed paste goes off with the terminal given back, and the modes come back with the
  // repaint.
  ASSERT_TRUE(terminal.wait_until([&] {
    const std::string output = terminal.raw_output();
    const auto leave = output.find(kPasteOff, before);
    return leave != std::string::npos &&
           output.find(kKeypadLocal + "\033[>c" + kPasteOn, leave) != std::string::npos;
  }));
  terminal.unichar('k');
  ASSERT_TRUE(terminal.wait_until([&] {
    return last_key_line(terminal) == "key Character U+006B";
  })) << terminal.screen_text();
  EXPECT_TRUE(terminal.alternate_screen());
  expect_start_screen(terminal);
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
}

}  // namespace
