// Which terminals get cursor shape requests though their terminfo entry has no Ss: those known
// to obey them, by TERM or by their own variables where TERM claims xterm, and no other; and what
// turns bracketed paste on and off, by the entry's capabilities.
#include "devices/terminal/terminal_type.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace devices {
namespace {

struct ShapeCase {
  const char* label;
  std::string term;
  std::map<std::string, std::string> variables;
  bool obeys;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.label;
}

class CursorShapeRequests : public testing::TestWithParam<ShapeCase> {};

TEST_P(CursorShapeRequests, GoOnlyToTerminalsKnownToObeyThem) {
  const auto& variables = GetParam().variables;
  const VariableLookup lookup = [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
  EXPECT_EQ(obeys_cursor_shape_requests(GetParam().term, lookup), GetParam().obeys);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CursorShapeRequests,
    testing::Values(
        // By the name the terminal gives TERM.
        ShapeCase{"Kitty", "xterm-kitty", {}, true},
        ShapeCase{"RxvtUnicode", "rxvt-unicode-256color", {}, true},
        ShapeCase{"RxvtUnicodePlain", "rxvt-unicode", {}, true},
        ShapeCase{"Mlterm", "mlterm", {}, true}, ShapeCase{"Foot", "foot-extra", {}, true},
        ShapeCase{"Alacritty", "alacritty", {}, true}, ShapeCase{"Wezterm", "wezterm", {}, true},
        ShapeCase{"Vte", "vte-256color", {}, true},
        // Names that only begin like theirs, and terminals not known to obey.
        ShapeCase{"OldRxvt", "rxvt", {}, false}, ShapeCase{"Footnote", "footnote", {}, false},
        ShapeCase{"Linux", "linux", {}, false}, ShapeCase{"Vt100", "vt100", {}, false},
        ShapeCase{"Empty", "", {}, false}, ShapeCase{"PlainXterm", "xterm", {}, false},
        // A terminal that says xterm, known by its own variable.
        ShapeCase{"KittyAsXterm", "xterm-256color", {{"KITTY_WINDOW_ID", "1"}}, true},
        ShapeCase{"AlacrittyAsXterm", "xterm-256color", {{"ALACRITTY_WINDOW_ID", "7"}}, true},
        ShapeCase{"WeztermAsXterm", "xterm-256color", {{"WEZTERM_PANE", "0"}}, true},
        ShapeCase{"MltermAsXterm", "xterm", {{"MLTERM", "3.9.3"}}, true},
        ShapeCase{"VteAsXterm", "xterm-256color", {{"VTE_VERSION", "7006"}}, true},
        ShapeCase{"VteTooOld", "xterm-256color", {{"VTE_VERSION", "3800"}}, false},
        ShapeCase{"VteNotANumber", "xterm-256color", {{"VTE_VERSION", "new"}}, false},
        ShapeCase{"EmptyVariable", "xterm-256color", {{"KITTY_WINDOW_ID", ""}}, false},
        // Variables inherited by a multiplexer or another terminal started from one of them.
        ShapeCase{"ScreenInKitty", "screen", {{"KITTY_WINDOW_ID", "1"}}, false},
        ShapeCase{"ScreenInVte", "screen-256color", {{"VTE_VERSION", "7006"}}, false},
        ShapeCase{"TmuxInWezterm", "tmux-256color", {{"WEZTERM_PANE", "3"}}, false},
        ShapeCase{"ConsoleWithVariables", "linux", {{"ALACRITTY_LOG", "/tmp/a.log"}}, false}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

using Capabilities = std::map<std::string, std::string>;

CapabilityLookup lookup_in(const Capabilities& capabilities) {
  return [&capabilities](const char* name) -> const char* {
    const auto found = capabilities.find(name);
    return found == capabilities.end() ? nullptr : found->second.c_str();
  };
}

TEST(BracketedPaste, ByTheEntryOrForAnyAnsiTerminal) {
  const std::string ansi_cup = "\033[%i%p1%d;%p2%dH";
  struct Case {
    const char* label;
    Capabilities capabilities;
    ModeSwitch expected;
  };
  const Case cases[] = {
      // xterm, st, PuTTY, mlterm, kitty, VTE and tmux name the mode in their entries.
      {"Named",
       {{"BE", "\033[?2004h"}, {"BD", "\033[?2004l"}, {"cup", ansi_cup}},
       {"\033[?2004h", "\033[?2004l"}},
      // rxvt-unicode, screen, the Linux console: ANSI terminals whose entries do not say.
      {"AnsiUnnamed", {{"cup", ansi_cup}}, {"\033[?2004h", "\033[?2004l"}},
      {"OnlyHalfNamed", {{"BE", "\033[?2004h"}, {"cup", ansi_cup}}, {"\033[?2004h", "\033[?2004l"}},
      // A terminal of another family (vt52, adm3a) would show the sequence: nothing is sent.
      {"NotAnsi", {{"cup", "\033Y%p1%' '%+%c%p2%' '%+%c"}}, {}},
      {"NoCursorAddressing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ModeSwitch got = bracketed_paste_switch(lookup_in(c.capabilities));
    EXPECT_EQ(got.on, c.expected.on);
    EXPECT_EQ(got.off, c.expected.off);
  }
}

// Normal cursor keys and a numeric keypad on any ANSI terminal, with the request for the
// terminal's attributes; never keypad-transmit mode.
TEST(KeyModes, NormalModesAndTheRequest) {
  const std::string ansi_cup = "\033[%i%p1%d;%p2%dH";
  const Capabilities xterm = {
      {"cup", ansi_cup}, {"smkx", "\033[?1h\033="}, {"rmkx", "\033[?1l\033>"}};
  const Capabilities putty = {{"cup", ansi_cup}, {"smkx", "\033="}, {"rmkx", "\033>"}};
  const Capabilities vt52 = {{"cup", "\033Y%p1%' '%+%c%p2%' '%+%c"}, {"rmkx", "\033>"}};
  for (const Capabilities* ansi : {&xterm, &putty}) {
    const ModeSwitch modes = key_modes_switch(lookup_in(*ansi));
    EXPECT_EQ(modes.on, "\033[?1l\033>\033[>c");
    EXPECT_EQ(modes.off, "");
  }
  EXPECT_EQ(key_modes_switch(lookup_in(vt52)).on, "\033>");
  EXPECT_EQ(key_modes_switch(lookup_in({})).on, "");
}

TEST(CursorColour, ByTheEntryOrByTheTerminalsName) {
  const VariableLookup no_variables = [](const char*) -> const char* { return nullptr; };
  const Capabilities xterm = {{"Cs", "\033]12;%p1%s\007"}, {"Cr", "\033]112\007"}};
  const ModeSwitch by_entry =
      cursor_colour_switch("xterm-256color", lookup_in(xterm), no_variables);
  EXPECT_EQ(by_entry.on, "\033]12;#aaaaaa\007");
  EXPECT_EQ(by_entry.off, "\033]112\007");
  for (const char* term : {"rxvt-unicode-256color", "foot", "xterm-kitty"}) {
    SCOPED_TRACE(term);
    const ModeSwitch by_name = cursor_colour_switch(term, lookup_in({}), no_variables);
    EXPECT_EQ(by_name.on, "\033]12;#aaaaaa\a");
    EXPECT_EQ(by_name.off, "\033]112\a");
  }
  // mlterm: its default foreground, which its underline cursor takes (it takes no OSC 12).
  const ModeSwitch mlterm = cursor_colour_switch("mlterm", lookup_in(xterm), no_variables);
  EXPECT_EQ(mlterm.on, "\033]10;?\a\033]10;#aaaaaa\a");
  EXPECT_EQ(mlterm.off, "\033]110\a");
  const VariableLookup in_mlterm = [](const char* name) -> const char* {
    return std::string_view(name) == "MLTERM" ? "3.9.0" : nullptr;
  };
  EXPECT_EQ(cursor_colour_switch("xterm", lookup_in(xterm), in_mlterm).on, mlterm.on);
  EXPECT_TRUE(cursor_in_foreground("mlterm-256color", no_variables));
  EXPECT_FALSE(cursor_in_foreground("screen", in_mlterm));
  EXPECT_EQ(foreground_restore("rgb:0000/0000/0000"), "\033]10;rgb:0000/0000/0000\a");
  for (const char* term : {"screen", "screen-256color", "linux", "vt100", "st-256color", ""}) {
    SCOPED_TRACE(term);
    const ModeSwitch none = cursor_colour_switch(term, lookup_in({}), no_variables);
    EXPECT_EQ(none.on, "");
    EXPECT_EQ(none.off, "");
  }
}

}  // namespace
}  // namespace devices
