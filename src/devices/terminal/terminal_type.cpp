// The terminal type: TERM looked up in the terminfo database with its fallback, and the check
// that the entry can address the cursor, both before ncurses touches the terminal; what is sent
// to which terminal for the modes residuo sets.
#include "devices/terminal/terminal_type.hpp"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

#include "console/program_end.hpp"

namespace devices {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// A TERM that is `name` itself or one of its variants (name-256color, name-direct...).
bool names_terminal(std::string_view term, std::string_view name) {
  return starts_with(term, name) && (term.size() == name.size() || term[name.size()] == '-');
}

bool is_set(const VariableLookup& variable, const char* name) {
  const char* value = variable(name);
  return value != nullptr && *value != '\0';
}

// VTE has obeyed DECSCUSR since 0.39; VTE_VERSION is 3900 for it.
constexpr long kFirstVteWithShapes = 3900;

bool vte_with_shapes(const VariableLookup& variable) {
  const char* value = variable("VTE_VERSION");
  if (value == nullptr || *value == '\0') return false;
  char* end = nullptr;
  const long version = std::strtol(value, &end, 10);
  return *end == '\0' && version >= kFirstVteWithShapes;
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

// Setting `entry` up as the current terminal description: it loaded, it is not in the database,
// or it is there but names a hard-copy or generic type, which ncurses will not set up.
enum class Loaded { Yes, Missing, Unfit };

Loaded load(const char* entry, int fd) {
  int error = 0;
  if (setupterm(entry, fd, &error) == OK) return Loaded::Yes;
  if (cur_term != nullptr) del_curterm(cur_term);
  return error == 1 ? Loaded::Unfit : Loaded::Missing;
}

bool places_cursor() {
  const char* cup = tigetstr("cup");
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  return cup != nullptr &&
         cup != reinterpret_cast<char*>(-1) &&  // NOLINT(performance-no-int-to-ptr)
         *cup != '\0';
}

// The cursor's light grey.
constexpr const char* kCursorColour = "#aaaaaa";

// A terminal whose cursor addressing is an ANSI sequence parses every other one too, and so
// ignores those it does not know instead of showing them.
bool takes_ansi_sequences(const CapabilityLookup& capability) {
  const char* cup = capability("cup");
  return cup != nullptr && starts_with(cup, "\033[");
}

std::string refusal(const std::string& entry) {
  return std::string(console::messages::kTerminalCannotPlaceCursor) + entry +
         std::string(console::messages::kTerminalCannotPlaceCursorEnd);
}

}  // namespace

bool obeys_cursor_shape_requests(std::string_view term, const VariableLookup& variable) {
  // The names these terminals give TERM themselves.
  for (const std::string_view name :
       {"xterm-kitty", "kitty", "rxvt-unicode", "mlterm", "foot", "alacritty", "wezterm", "vte"}) {
    if (names_terminal(term, name)) return true;
  }
  // Those that say xterm, known by what they put in the environment. Anything else, a
  // multiplexer first of all, may have inherited the variables from the terminal around it.
  if (!names_terminal(term, "xterm")) return false;
  for (const char* own : {"KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "ALACRITTY_LOG", "WEZTERM_PANE",
                          "WEZTERM_EXECUTABLE", "MLTERM"}) {
    if (is_set(variable, own)) return true;
  }
  return vte_with_shapes(variable);
}

ModeSwitch bracketed_paste_switch(const CapabilityLookup& capability) {
  const char* on = capability("BE");
  const char* off = capability("BD");
  if (on != nullptr && off != nullptr) return {on, off};
  if (!takes_ansi_sequences(capability)) return {};
  return {"\033[?2004h", "\033[?2004l"};
}

ModeSwitch key_modes_switch(const CapabilityLookup& capability) {
  if (takes_ansi_sequences(capability)) return {"\033[?1l\033>\033[>c", ""};
  const char* local_keys = capability("rmkx");
  return {local_keys != nullptr ? local_keys : "", ""};
}

bool cursor_in_foreground(std::string_view term, const VariableLookup& variable) {
  if (names_terminal(term, "mlterm")) return true;
  return names_terminal(term, "xterm") && is_set(variable, "MLTERM");
}

std::string foreground_restore(std::string_view colour) {
  return "\033]10;" + std::string(colour) + "\a";
}

ModeSwitch cursor_colour_switch(std::string_view term, const CapabilityLookup& capability,
                                const VariableLookup& variable) {
  if (cursor_in_foreground(term, variable)) {
    return {std::string("\033]10;?\a\033]10;") + kCursorColour + "\a", "\033]110\a"};
  }
  const char* set = capability("Cs");
  const char* reset = capability("Cr");
  if (set != nullptr && reset != nullptr) {
    const char* on = tiparm(set, kCursorColour);
    if (on != nullptr) return {on, reset};
  }
  if (!obeys_cursor_shape_requests(term, variable)) return {};
  return {std::string("\033]12;") + kCursorColour + "\a", "\033]112\a"};
}

TerminalChoice choose_terminal(int fd) {
  const char* term_variable = std::getenv("TERM");
  const std::string term = term_variable != nullptr ? term_variable : "";
  TerminalChoice choice;
  Loaded loaded = term.empty() ? Loaded::Missing : load(term.c_str(), fd);
  if (loaded == Loaded::Yes || loaded == Loaded::Unfit) {
    choice.entry = term;
  } else {
    // A name ncurses cannot find, or a generic one that says nothing of the terminal.
    choice.entry = fallback_terminal(term);
    loaded = load(choice.entry.c_str(), fd);
    if (loaded != Loaded::Yes) {
      choice.entry = "vt100";
      loaded = load(choice.entry.c_str(), fd);
    }
    if (loaded != Loaded::Yes) {
      choice.refusal = console::messages::kTerminalUnusable;
      return choice;
    }
  }
  if (loaded == Loaded::Unfit || !places_cursor()) choice.refusal = refusal(choice.entry);
  if (cur_term != nullptr) del_curterm(cur_term);
  return choice;
}

}  // namespace devices
