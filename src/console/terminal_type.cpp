// The terminal type: TERM looked up in the terminfo database with its fallback, and the check
// that the entry can address the cursor, both before ncurses touches the terminal.
#include "console/terminal_type.hpp"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

namespace console {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The entry to use when TERM names none in the database (as when ssh takes a newer terminal's
// name to a host without its entry): one with 16 colours where the name or COLORTERM says the
// terminal has them, else a plain one. Keys do not depend on it.
const char* fallback_terminal(std::string_view term) {
  const char* colorterm_variable = std::getenv("COLORTERM");
  const std::string_view colorterm = colorterm_variable != nullptr ? colorterm_variable : "";
  bool colours = ends_with(term, "-256color") || ends_with(term, "-direct") ||
                 colorterm == "truecolor" || colorterm == "24bit";
  for (const std::string_view name : {"kitty", "alacritty", "foot", "wezterm", "ghostty"}) {
    if (term.find(name) != std::string_view::npos) colours = true;
  }
  return colours ? "xterm-256color" : "vt100";
}

// Loads `entry` as the current terminal description; false when the database lacks it.
bool load(const char* entry, int fd) {
  int error = 0;
  return setupterm(entry, fd, &error) == OK;
}

bool places_cursor() {
  const char* cup = tigetstr("cup");
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  const bool addressing =
      cup != nullptr && cup != reinterpret_cast<char*>(-1) &&  // NOLINT(performance-no-int-to-ptr)
      *cup != '\0';
  return addressing && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
}

}  // namespace

TerminalChoice choose_terminal(int fd) {
  // The window's real size counts, never LINES or COLUMNS (this holds for newterm too).
  use_env(FALSE);
  use_tioctl(TRUE);
  const char* term_variable = std::getenv("TERM");
  const std::string term = term_variable != nullptr ? term_variable : "";
  TerminalChoice choice;
  if (!term.empty() && load(term.c_str(), fd)) {
    choice.entry = term;
  } else {
    choice.entry = fallback_terminal(term);
    if (!load(choice.entry.c_str(), fd)) {
      choice.entry = "vt100";
      if (!load(choice.entry.c_str(), fd)) {
        choice.refusal = "residuo: terminale non utilizzabile";
        return choice;
      }
    }
  }
  if (!places_cursor()) {
    choice.refusal = "residuo: il terminale \"" + choice.entry +
                     "\" non sa posizionare il cursore; residuo ha bisogno di un terminale a "
                     "schermo intero o dell'input da una pipe";
  }
  del_curterm(cur_term);
  return choice;
}

}  // namespace console
