// Which terminfo entry a terminal is drawn with, whether residuo can draw on it at all, and what
// it is sent for the modes residuo sets on it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace devices {

constexpr int kExitTerminalRefused = 1;  // the terminal cannot show the screen

struct TerminalChoice {
  std::string entry;    // the terminfo entry to start ncurses with
  std::string refusal;  // empty, or the message for standard error that says why not
};

// TERM when the terminfo database has it. Otherwise (a name the database lacks, or a generic one
// such as "unknown" that describes no terminal) an entry that fits the name: one with 16
// colours where the name or COLORTERM says the terminal has them, else vt100. A terminal that
// cannot place the cursor anywhere (no cursor addressing, as "dumb", or an entry marked
// hard-copy or generic that ncurses will not set up) is refused: the dialogue needs a full
// screen. Nothing is written to the terminal on `fd` and nothing is read from it.
TerminalChoice choose_terminal(int fd);

// A variable of the environment by name, null where it is unset (std::getenv).
using VariableLookup = std::function<const char*(const char*)>;

// Whether the terminal is known to obey the cursor shape request DECSCUSR (ESC [ n SP q) though
// its terminfo entry has no Ss: kitty, rxvt-unicode, mlterm, foot, alacritty, wezterm and VTE's
// terminals, by the name they give TERM or, where TERM claims xterm, by a variable of their
// own. A multiplexer (screen, tmux) or any other terminal is never sent what it may not know,
// whatever variables it inherited from the terminal it runs in.
bool obeys_cursor_shape_requests(std::string_view term, const VariableLookup& variable);

// A string capability of the terminal's entry by name, null where the entry has none.
using CapabilityLookup = std::function<const char*(const char*)>;

// What turns a mode of the terminal on while residuo has the terminal, and off again wherever it
// is given back; empty strings where the mode is left alone.
struct ModeSwitch {
  std::string on;
  std::string off;
};

// Bracketed paste (DECSET 2004): the entry's BE and BD, or the mode's own sequences on a terminal
// that takes ANSI sequences (its cursor addressing is one) though its entry does not name them,
// as rxvt-unicode's, screen's and the Linux console's do not. A terminal that does not know the
// mode ignores it.
ModeSwitch bracketed_paste_switch(const CapabilityLookup& capability);

}  // namespace devices
