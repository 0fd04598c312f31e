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

// The keys' modes: normal cursor keys and a numeric keypad, whatever another program left on,
// and then the request for the terminal's secondary device attributes (ESC [ > c), whose answer
// tells PuTTY from the rest (keys.hpp). Keypad-transmit mode is never turned on: in it urxvt,
// pterm and mlterm send the keypad's editing keys with NumLock off as the codes of its digits,
// and st its arrows. On an ANSI terminal both modes by their own sequences (DECCKM off,
// DECKPNM; PuTTY's and rxvt-unicode's rmkx leaves the cursor keys alone); elsewhere the entry's
// rmkx, and no request. Nothing to put back: these are the terminal's own modes.
ModeSwitch key_modes_switch(const CapabilityLookup& capability);

// The cursor's colour while residuo has the terminal: a light grey (the page's, the palette's 7)
// that stands out on the black cells, where terminals that draw the cursor in their default
// foreground (urxvt, and mlterm in its underline shape, black with their stock colours) leave
// it invisible. Set with OSC 12 and put back with OSC 112: the entry's Cs and Cr where it has
// them (xterm, kitty, VTE, tmux), else on the terminals obeys_cursor_shape_requests knows, which
// all take OSC 12 (rxvt-unicode keeps the colour after the end: it takes no OSC 112 and gives
// no answer to a request for its colour). mlterm takes no OSC 12 and draws its underline in the
// default foreground: there that is what changes (OSC 10), after a request for it (ESC ] 1 0 ;
// ?) whose answer puts it back (it takes no OSC 110 either, which is only the fallback).
// Nothing for any other terminal: screen and the Linux console would show the sequence.
ModeSwitch cursor_colour_switch(std::string_view term, const CapabilityLookup& capability,
                                const VariableLookup& variable);

// Whether the cursor's colour is the terminal's default foreground (mlterm), put back with the
// colour the terminal told: foreground_restore gives the sequence for it.
bool cursor_in_foreground(std::string_view term, const VariableLookup& variable);
std::string foreground_restore(std::string_view colour);

}  // namespace devices
