// The line entry on the screen: the entry drawn after its prompt as the keys edit it, the text
// taken when it is entered ("Redo from start" when it is refused), the break stop on Ctrl+C, and
// the wait for any key.
#include "console/read_line.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <optional>

#include "console/console.hpp"
#include "console/line_entry.hpp"

namespace console {
namespace {

constexpr std::string_view kRedoText = "Redo from start";
constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kReturnText = "Hit any key to return to system";
// Long enough that keys still in flight with the Ctrl+C are dropped, short enough that the
// user does not notice a delay before the message takes keys.
constexpr std::chrono::milliseconds kBreakPause{400};

// The entry being edited and where it stands on the screen. The start may be the pending
// column 81 (the prompt filled its line); the entry's cells then begin on the next line.
// Drawing that scrolls the text area moves the start up.
struct DrawnEntry {
  LineEntry entry;
  int start_line = 1;
  int start_column = 1;
  int drawn_length = 0;  // characters of the entry on the screen

  // Cells counted from column 1 of line 1, 80 to a line.
  int start_cell() const { return (start_line - 1) * kScreenColumns + (start_column - 1); }
};

int line_of(int cell) {
  return cell / kScreenColumns + 1;
}
int column_of(int cell) {
  return cell % kScreenColumns + 1;
}

// Puts the cursor where the writing rules leave it after the first `count` characters of the
// entry: the start, or right after character count - 1 (column 81 after column 80).
void place_after(const DrawnEntry& drawn, int count) {
  if (count == 0) {
    screen().line = drawn.start_line;
    screen().column = drawn.start_column;
    return;
  }
  const int last = drawn.start_cell() + count - 1;
  screen().line = line_of(last);
  screen().column = column_of(last) + 1;
}

// Puts the cursor on the cell of the edit position, where the next character goes; after an
// entry that fills the text area's last cell it stays pending there.
void place_for_key(const DrawnEntry& drawn, Screen& shown) {
  const int cell = drawn.start_cell() + drawn.entry.position;
  if (line_of(cell) > kTextLines) {
    place_after(drawn, drawn.entry.position);
  } else {
    shown.line = line_of(cell);
    shown.column = column_of(cell);
  }
}

void scroll_text_area(DrawnEntry& drawn) {
  screen().line = kTextLines;
  screen().column = 1;
  new_line();
  --drawn.start_line;
  assert(drawn.start_line >= 1);
}

// Writes `character` into the cell of the entry's character `index`.
void draw_at(const DrawnEntry& drawn, Screen& shown, int index, char32_t character) {
  const int cell = drawn.start_cell() + index;
  assert(line_of(cell) <= kTextLines);
  shown.line = line_of(cell);
  shown.column = column_of(cell);
  write_character(character);
}

// Brings the entry's cells up to date after an edit: only the characters from the first one
// the keys changed, and blanks where the entry no longer reaches, so that a character typed at
// the end costs one cell and reading an entry takes time linear in its length. The cells before
// that index already show the entry, so the screen is the same as with the whole entry drawn
// again. The text area scrolls first when the entry needs lines below it.
void draw_entry(DrawnEntry& drawn) {
  LineEntry& entry = drawn.entry;
  const int length = entry.length;
  if (length > 0) {
    while (line_of(drawn.start_cell() + length - 1) > kTextLines)
      scroll_text_area(drawn);
  }
  Screen& shown = screen();
  const int reach = std::max(length, drawn.drawn_length);
  for (int i = entry.changed_from; i < reach; ++i)
    draw_at(drawn, shown, i, i < length ? entry.text[static_cast<std::size_t>(i)] : U' ');
  entry.changed_from = kEntryLimit;
  drawn.drawn_length = length;
}

void write_ascii(std::string_view text) {
  for (const char c : text)
    write_character(static_cast<unsigned char>(c));
}

// Ctrl+C during an entry: "*Break*" after the entry, the message, a pause whose keys are
// dropped, one key, and the end of the program.
[[noreturn]] void break_stop(const DrawnEntry& drawn) {
  device().discard_keys();
  screen().cursor_visible = false;
  set_whole_screen_writing(true);
  place_after(drawn, drawn.entry.length);
  write_ascii(kBreakText);
  new_line();
  write_ascii(kReturnText);
  device().show(screen());
  device().pause(kBreakPause);
  device().discard_keys();
  device().show(screen());
  device().read_key();  // any key ends the wait, the end of input too
  new_line();
  set_whole_screen_writing(false);
  throw ProgramEnd{kExitBreak};
}

// Lets the user edit one entry, which starts at the cursor; returns it once it is entered.
DrawnEntry edit_entry(LineForm form) {
  DrawnEntry drawn;
  drawn.start_line = screen().line;
  drawn.start_column = screen().column;
  assert(drawn.start_line >= 1 && drawn.start_line <= kTextLines);
  LineEntry& entry = drawn.entry;
  Screen& shown = screen();
  Device& keyboard = device();
  for (;;) {
    place_for_key(drawn, shown);
    shown.cursor_visible = true;
    shown.cursor_shape = entry.insert ? CursorShape::Block : CursorShape::Underline;
    keyboard.show(shown);
    const EditAction action = apply(entry, keyboard.read_key());
    switch (action) {
      case EditAction::Edited:
        draw_entry(drawn);
        break;
      case EditAction::Beep:
        keyboard.beep();
        break;
      case EditAction::Full:
        keyboard.entry_full();
        keyboard.beep();
        break;
      case EditAction::Ignored:
        break;
      case EditAction::Break:
        break_stop(drawn);
      case EditAction::InputEnded:
        // An entry cut off by the end of input counts as entered; so does the empty answer
        // to a question. An empty entry form has nothing to give.
        if (entry.length == 0 && form == LineForm::Entry) {
          screen().cursor_visible = false;
          throw ProgramEnd{kExitInputEnded};
        }
        entry.insert = false;
        [[fallthrough]];
      case EditAction::Entered:
        screen().cursor_visible = false;
        return drawn;
    }
  }
}

}  // namespace

std::u32string read_line(std::string_view prompt, LineForm form) {
  for (;;) {
    write_ascii(prompt);
    if (form == LineForm::Question) write_ascii("? ");
    const DrawnEntry drawn = edit_entry(form);
    std::optional<std::u32string> text = take_text(drawn.entry.view());
    if (text && form == LineForm::Entry) {
      place_after(drawn, drawn.entry.position);  // the next output continues here
      show_screen();
      return *std::move(text);
    }
    // Enter ends the question's line, and "Redo from start" goes below the entry: both
    // from the entry's end, so no later output covers part of it.
    place_after(drawn, drawn.entry.length);
    if (form == LineForm::Question) new_line();
    if (text) {
      show_screen();
      return *std::move(text);
    }
    new_line();
    print_line(kRedoText);
  }
}

void wait_key() {
  screen().cursor_visible = false;
  device().show(screen());
  if (device().read_key().code == KeyCode::EndOfInput) throw ProgramEnd{kExitInputEnded};
}

}  // namespace console
