// Which terminals get cursor shape requests though their terminfo entry has no Ss: those known
// to obey them, by TERM or by their own variables where TERM claims xterm, and no other.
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

}  // namespace
}  // namespace devices
