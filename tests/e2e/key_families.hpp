// Keys as each terminal family sends them, typed at x's prompt under a TERM that does not
// describe that family, and the entry they give by the line entry's key table. The pipe and the
// terminal tests both run every row: the same bytes must give the same entry on both.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct FamilyKeys {
  const char* label;
  const char* term;   // the terminal's TERM (the pipe has none)
  std::string bytes;  // sent at x's prompt; a "#" follows them, then Enter
  std::string entry;  // x's entry line after the prompt and its blank, the "#" included
};

inline const std::vector<FamilyKeys> kFamilyKeys = {
    // Home, End, F1 and F4 as PuTTY sends them while claiming xterm.
    {"PuttyUnderXterm", "xterm", "123\x1b[1~9\x1b[4~\x1b[11~\x1b[14~4", "9234#"},
    // PuTTY's keypad in application mode: 1, 2, keypad 7, 3, keypad 1, 5.
    {"PuttyKeypadUnderXterm", "xterm", "12\x1bOw3\x1bOq5", "127315#"},
    {"PuttyKeypadPointOperatorsEnter", "xterm", "2\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo5", "2.+-*/5#"},
    // xterm's cursor keys in normal mode, under terminfo that names the application mode.
    {"XtermNormalCursorKeys", "xterm-256color",
     "123\x1b[D\x1b[D"
     "9\x1b[H"
     "8\x1b[F"
     "7",
     "8937#"},
    {"XtermApplicationCursorKeysUnderLinux", "linux",
     "123\x1bOD\x1bOD"
     "9\x1bOH"
     "8\x1bOF"
     "7",
     "8937#"},
    // rxvt: Ctrl+Left, Home, Ctrl+Right, Ctrl+End; then its Home and End by number.
    {"RxvtUnderXterm256color", "xterm-256color",
     "12 34\x1bOd"
     "9\x1b[7~\x1bOc"
     "8\x1b[8^",
     "12 8#"},
    {"RxvtHomeEndUnderXterm256color", "xterm-256color",
     "123\x1b[7~"
     "9\x1b[8~"
     "4",
     "9234#"},
    // The Linux console's F1 and F5, then Home.
    {"LinuxConsoleUnderXterm", "xterm",
     "12\x1b[[A\x1b[[E"
     "3\x1b[1~"
     "9",
     "9#3"},
    {"SingleShiftFunctionKeysUnderScreen", "screen",
     "2\x1bOP\x1bOS"
     "3",
     "23#"},
    // xterm's modifier forms where terminfo names no Ctrl+Left or Ctrl+End.
    {"XtermCtrlKeysUnderScreen", "screen",
     "12 34\x1b[1;5D"
     "9\x1b[1;5F",
     "12 9#"},
    // Home, Del, Ins, F5, F12 from a terminal whose TERM the terminfo database lacks.
    {"XtermKeysUnderUnknownKitty", "xterm-kitty",
     "123\x1b[H\x1b[3~\x1b[2~"
     "9\x1b[15~\x1b[24~",
     "9#23"},
    {"XtermKeysUnderUnknownName", "residuo-unknown-terminal",
     "123\x1b[H\x1b[3~\x1b[2~"
     "9\x1b[15~\x1b[24~",
     "9#23"},
    // Unknown sequences are taken whole: no letter of theirs reaches the entry.
    {"UnknownSequences", "xterm-256color",
     "2\x1b[Z\x1b[1;2A\x1bOz\x1b[202~\x1b[<0;1;1M"
     "3",
     "23#"},
    // xterm with modifyOtherKeys at level 2: Ctrl+K, Ctrl+E and a Shifted S as it sends them.
    {"ModifyOtherKeysOfXterm", "xterm-256color", "123\x1b[27;5;107~9\x1b[27;5;101~\x1b[27;2;83~",
     "9S#"},
    // The same keys in the form of formatOtherKeys, kitty and foot: Ctrl+K.
    {"CsiUForm", "xterm-kitty", "12\x1b[107;5u3", "3#"},
    // qterminal's keypad 5 without NumLock: no letter of it reaches the entry.
    {"QterminalKeypadFive", "xterm-256color", "1\x1b[OE2", "12#"},
    // A bracketed paste: its text only, a Ctrl+C and sequences inside it dropped.
    {"BracketedPaste", "xterm-256color",
     "1\x1b[200~2\x1b[D\x03\t3\x1b[201~"
     "4",
     "1234#"},
    {"Utf8Characters", "xterm-256color", "2\xc3\xa9\xe2\x82\xac", "2\xc3\xa9\xe2\x82\xac#"},
    // A byte that is not UTF-8 (Latin-1's ù) is refused, and the digits after it are kept.
    {"NotUtf8IsRefused", "xterm-256color",
     "12\xf9"
     "34",
     "1234#"},
};

}  // namespace e2e
