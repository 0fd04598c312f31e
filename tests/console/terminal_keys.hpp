// The bytes real terminal emulators send for the keys of the line entry, read back from each
// with real X key events (xdotool under Xvfb) while the terminal was in the modes the terminal
// device sets (normal cursor keys, numeric keypad), NumLock off and on, and the key each must
// be. xterm's bytes for the whole key matrix, then each other terminal's where they differ from
// xterm's; empty bytes are a key the terminal sends nothing for. pterm answers the request for
// the device attributes as PuTTY, which is how its Ctrl+Left and Ctrl+Right are told from Left
// and Right.
#pragma once

#include <string>
#include <vector>

#include "console/keys.hpp"

namespace console {

enum class NumLock { Off, On };

struct TerminalKey {
  NumLock numlock;
  const char* key;    // the X key pressed
  std::string bytes;  // what the terminal sent; empty: nothing
  const char* name;   // the key it must be (support/key_names.hpp)
};

// xterm: every key of the matrix, NumLock off, then the keypad with NumLock on.
inline const std::vector<TerminalKey> kXtermKeys = {
    {NumLock::Off, "Home", "\x1b[H", "Home"},
    {NumLock::Off, "End", "\x1b[F", "End"},
    {NumLock::Off, "Insert", "\x1b[2~", "Ins"},
    {NumLock::Off, "Delete", "\x1b[3~", "Del"},
    {NumLock::Off, "BackSpace", "\x7f", "Backspace"},
    {NumLock::Off, "Escape", "\x1b", "Esc"},
    {NumLock::Off, "Tab", "\x09", "Tab"},
    {NumLock::Off, "ctrl+Left", "\x1b[1;5D", "CtrlLeft"},
    {NumLock::Off, "ctrl+Right", "\x1b[1;5C", "CtrlRight"},
    {NumLock::Off, "ctrl+End", "\x1b[1;5F", "CtrlEnd"},
    {NumLock::Off, "ctrl+k", "\x0b", "^K"},
    {NumLock::Off, "ctrl+n", "\x0e", "^N"},
    {NumLock::Off, "ctrl+b", "\x02", "^B"},
    {NumLock::Off, "ctrl+f", "\x06", "^F"},
    {NumLock::Off, "ctrl+e", "\x05", "^E"},
    {NumLock::Off, "ctrl+r", "\x12", "^R"},
    {NumLock::Off, "ctrl+u", "\x15", "^U"},
    {NumLock::Off, "ctrl+l", "\x0c", "^L"},
    {NumLock::Off, "ctrl+c", "\x03", "^C"},
    {NumLock::Off, "Left", "\x1b[D", "Left"},
    {NumLock::Off, "Right", "\x1b[C", "Right"},
    {NumLock::Off, "KP_Home", "\x1b[H", "Home"},
    {NumLock::Off, "KP_End", "\x1b[F", "End"},
    {NumLock::Off, "KP_Insert", "\x1b[2~", "Ins"},
    {NumLock::Off, "KP_Delete", "\x1b[3~", "Del"},
    {NumLock::Off, "KP_Left", "\x1b[D", "Left"},
    {NumLock::Off, "KP_Right", "\x1b[C", "Right"},
    {NumLock::Off, "KP_Up", "\x1b[A", "Other"},
    {NumLock::Off, "KP_Down", "\x1b[B", "Other"},
    {NumLock::Off, "KP_Begin", "\x1b[E", "Other"},
    {NumLock::Off, "KP_Prior", "\x1b[5~", "Other"},
    {NumLock::Off, "KP_Next", "\x1b[6~", "Other"},
    {NumLock::Off, "KP_Enter", "\x0d", "Enter"},
    {NumLock::Off, "KP_Add", "+", "+"},
    {NumLock::Off, "KP_Subtract", "-", "-"},
    {NumLock::Off, "KP_Multiply", "*", "*"},
    {NumLock::Off, "KP_Divide", "/", "/"},
    {NumLock::Off, "ctrl+KP_Left", "\x1b[1;5D", "CtrlLeft"},
    {NumLock::Off, "ctrl+KP_Right", "\x1b[1;5C", "CtrlRight"},
    {NumLock::Off, "ctrl+KP_End", "\x1b[1;5F", "CtrlEnd"},
    {NumLock::On, "KP_Home", "7", "7"},
    {NumLock::On, "KP_End", "1", "1"},
    {NumLock::On, "KP_Insert", "0", "0"},
    {NumLock::On, "KP_Delete", ".", "."},
    {NumLock::On, "KP_Left", "4", "4"},
    {NumLock::On, "KP_Right", "6", "6"},
    {NumLock::On, "KP_Up", "8", "8"},
    {NumLock::On, "KP_Down", "2", "2"},
    {NumLock::On, "KP_Begin", "5", "5"},
    {NumLock::On, "KP_Prior", "9", "9"},
    {NumLock::On, "KP_Next", "3", "3"},
    {NumLock::On, "KP_Enter", "\x0d", "Enter"},
};

struct TerminalKeys {
  const char* terminal;
  KnownTerminal known;                    // as the terminal's answer makes it known
  std::vector<TerminalKey> not_as_xterm;  // the keys it sends otherwise than xterm
};

inline const std::vector<TerminalKeys> kTerminalKeys = {
    {"xterm", KnownTerminal::Other, {}},
    {"xterm, modifyOtherKeys 2",
     KnownTerminal::Other,
     {
         {NumLock::Off, "ctrl+k", "\x1b[27;5;107~", "^K"},
         {NumLock::Off, "ctrl+n", "\x1b[27;5;110~", "^N"},
         {NumLock::Off, "ctrl+b", "\x1b[27;5;98~", "^B"},
         {NumLock::Off, "ctrl+f", "\x1b[27;5;102~", "^F"},
         {NumLock::Off, "ctrl+e", "\x1b[27;5;101~", "^E"},
         {NumLock::Off, "ctrl+r", "\x1b[27;5;114~", "^R"},
         {NumLock::Off, "ctrl+u", "\x1b[27;5;117~", "^U"},
         {NumLock::Off, "ctrl+l", "\x1b[27;5;108~", "^L"},
         {NumLock::Off, "ctrl+c", "\x1b[27;5;99~", "^C"},
     }},
    {"kitty", KnownTerminal::Other, {}},
    {"xfce4-terminal (VTE)", KnownTerminal::Other, {}},
    {"qterminal",
     KnownTerminal::Other,
     {
         {NumLock::Off, "BackSpace", "\x08", "Backspace"},
         {NumLock::Off, "KP_Begin", "", "Other"},
         {NumLock::Off, "ctrl+KP_Left", "\x1b[D", "Left"},
         {NumLock::Off, "ctrl+KP_Right", "\x1b[C", "Right"},
     }},
    {"st",
     KnownTerminal::Other,
     {
         {NumLock::Off, "End", "\x1b[4~", "End"},
         {NumLock::Off, "Insert", "\x1b[4h", "Ins"},
         {NumLock::Off, "Delete", "\x1b[P", "Del"},
         {NumLock::Off, "ctrl+End", "\x1b[J", "CtrlEnd"},
         {NumLock::Off, "KP_End", "\x1b[4~", "End"},
         {NumLock::Off, "KP_Insert", "\x1b[4h", "Ins"},
         {NumLock::Off, "KP_Delete", "\x1b[P", "Del"},
         {NumLock::Off, "ctrl+KP_Left", "\x1b[D", "Left"},
         {NumLock::Off, "ctrl+KP_Right", "\x1b[C", "Right"},
         {NumLock::Off, "ctrl+KP_End", "\x1b[J", "CtrlEnd"},
     }},
    {"mlterm",
     KnownTerminal::Other,
     {
         {NumLock::Off, "KP_Delete", "", "Del"},
     }},
    {"urxvt",
     KnownTerminal::Other,
     {
         {NumLock::Off, "Home", "\x1b[7~", "Home"},
         {NumLock::Off, "End", "\x1b[8~", "End"},
         {NumLock::Off, "ctrl+Left", "\x1bOd", "CtrlLeft"},
         {NumLock::Off, "ctrl+Right", "\x1bOc", "CtrlRight"},
         {NumLock::Off, "ctrl+End", "\x1b[8^", "CtrlEnd"},
         {NumLock::Off, "KP_Home", "\x1b[7~", "Home"},
         {NumLock::Off, "KP_End", "\x1b[8~", "End"},
         {NumLock::Off, "KP_Begin", "", "Other"},
         {NumLock::Off, "ctrl+KP_Left", "\x1bOd", "CtrlLeft"},
         {NumLock::Off, "ctrl+KP_Right", "\x1bOc", "CtrlRight"},
         {NumLock::Off, "ctrl+KP_End", "\x1b[8^", "CtrlEnd"},
     }},
    {"pterm (PuTTY)",
     KnownTerminal::Putty,
     {
         {NumLock::Off, "Home", "\x1b[1~", "Home"},
         {NumLock::Off, "End", "\x1b[4~", "End"},
         {NumLock::Off, "ctrl+Left", "\x1bOD", "CtrlLeft"},
         {NumLock::Off, "ctrl+Right", "\x1bOC", "CtrlRight"},
         {NumLock::Off, "ctrl+End", "", "CtrlEnd"},
         {NumLock::Off, "KP_Home", "\x1b[1~", "Home"},
         {NumLock::Off, "KP_End", "\x1b[4~", "End"},
         {NumLock::Off, "KP_Begin", "\x1b[G", "Other"},
         {NumLock::Off, "ctrl+KP_Left", "\x1bOD", "CtrlLeft"},
         {NumLock::Off, "ctrl+KP_Right", "\x1bOC", "CtrlRight"},
         {NumLock::Off, "ctrl+KP_End", "", "CtrlEnd"},
     }},
};

}  // namespace console
