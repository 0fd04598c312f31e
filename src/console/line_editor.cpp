// The keyboard side of the console: the line entry (its key table, its drawing on the screen
// model, the text taken from it, "Redo from start"), the break stop on Ctrl+C, and the wait
// for any key.
#include "console/line_editor.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace console {
namespace {

constexpr std::string_view kRedoText = "Redo from start";
constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kReturnText = "Hit any key to return to system";
// Long enough that keys still in flight with the Ctrl+C are dropped, short enough that the
// user does not notice a delay before the message takes keys.
constexpr std::chrono::milliseconds kBreakPause{400};
constexpr int kTabWidth = 8;

// ---- editing, one handler per key of the table ----------------------------------------------

// A key that produces a character, as opposed to a control code or something that is not a
// Unicode scalar value; only those may enter the entry and a screen cell.
bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c <= 0x10FFFF;
}

// Removes the character at index `at` (< length).
void remove_at(LineEntry& e, int at) {
  char32_t* const begin = e.text.data();
  std::copy(begin + at + 1, begin + e.length, begin + at);
  --e.length;
}

// Writes `c` at the edit position and moves past it; refused when the entry would pass the
// limit.
EditAction put(LineEntry& e, char32_t c) {
  const bool grows = e.insert || e.position == e.length;
  if (grows && e.length == kEntryLimit) return EditAction::Beep;
  char32_t* const begin = e.text.data();
  if (e.insert) {
    std::copy_backward(begin + e.position, begin + e.length, begin + e.length + 1);
  }
  if (grows) ++e.length;
  e.text[static_cast<std::size_t>(e.position)] = c;
  ++e.position;
  return EditAction::Edited;
}

EditAction type_character(LineEntry& e, Key key) {
  if (!is_printable(key.character)) return EditAction::Beep;
  return put(e, key.character);
}

EditAction enter(LineEntry& e, Key) {
  e.insert = false;
  return EditAction::Entered;
}

EditAction backspace(LineEntry& e, Key) {
  if (e.length == 0) return EditAction::Ignored;
  if (e.position == 0) {
    remove_at(e, 0);  // at the start it takes the first character
  } else {
    --e.position;
    remove_at(e, e.position);
  }
  return EditAction::Edited;
}

EditAction delete_at(LineEntry& e, Key) {
  if (e.position == e.length) return EditAction::Ignored;
  remove_at(e, e.position);
  return EditAction::Edited;
}

// The moving keys all end insert mode, even when the position stays.
EditAction move_to(LineEntry& e, int position) {
  e.insert = false;
  e.position = position;
  return EditAction::Edited;
}

EditAction left(LineEntry& e, Key) {
  return move_to(e, std::max(e.position - 1, 0));
}

EditAction right(LineEntry& e, Key) {
  if (e.position < e.length) return move_to(e, e.position + 1);
  // At the end Right adds a blank.
  if (e.length == kEntryLimit) return EditAction::Beep;
  e.text[static_cast<std::size_t>(e.length)] = U' ';
  ++e.length;
  return move_to(e, e.length);
}

EditAction home(LineEntry& e, Key) {
  return move_to(e, 0);
}

EditAction end(LineEntry& e, Key) {
  return move_to(e, e.length);
}

bool word_at(const LineEntry& e, int index) {
  return is_word_character(e.text[static_cast<std::size_t>(index)]);
}

// To the start of the word before the edit position (the current word when inside one), or
// to the start of the entry when there is none.
EditAction previous_word(LineEntry& e, Key) {
  int p = e.position;
  while (p > 0 && !word_at(e, p - 1))
    --p;
  while (p > 0 && word_at(e, p - 1))
    --p;
  return move_to(e, p);
}

// To the start of the next word, or to the end of the entry when there is none.
EditAction next_word(LineEntry& e, Key) {
  int p = e.position;
  while (p < e.length && word_at(e, p))
    ++p;
  while (p < e.length && !word_at(e, p))
    ++p;
  return move_to(e, p);
}

EditAction remove_to_end(LineEntry& e, Key) {
  e.insert = false;
  e.length = e.position;
  return EditAction::Edited;
}

EditAction remove_all(LineEntry& e, Key) {
  e.insert = false;
  e.length = 0;
  e.position = 0;
  return EditAction::Edited;
}

EditAction switch_insert(LineEntry& e, Key) {
  e.insert = !e.insert;
  return EditAction::Edited;  // the cursor shape changes
}

// Blanks up to the next multiple of kTabWidth; refused whole when they would pass the limit.
EditAction tab(LineEntry& e, Key) {
  const int target = (e.position / kTabWidth + 1) * kTabWidth;
  const int blanks = target - e.position;
  const int new_length = e.insert ? e.length + blanks : std::max(e.length, target);
  if (new_length > kEntryLimit) return EditAction::Beep;
  for (int i = 0; i < blanks; ++i)
    put(e, U' ');
  return EditAction::Edited;
}

EditAction break_key(LineEntry&, Key) {
  return EditAction::Break;
}

EditAction function_key(LineEntry&, Key key) {
  const bool listed = key.character >= 1 && key.character <= 12;
  return listed ? EditAction::Ignored : EditAction::Beep;
}

EditAction input_ended(LineEntry&, Key) {
  return EditAction::InputEnded;
}

using Handler = EditAction (*)(LineEntry&, Key);

struct Binding {
  KeyCode code;
  char32_t letter;  // for Control keys; 0 matches any key of the code
  Handler handler;
};

// Every key the line entry knows; any other key beeps.
constexpr std::array kBindings = {
    Binding{KeyCode::Character, 0, type_character},
    Binding{KeyCode::Enter, 0, enter},
    Binding{KeyCode::Backspace, 0, backspace},
    Binding{KeyCode::Delete, 0, delete_at},
    Binding{KeyCode::Left, 0, left},
    Binding{KeyCode::Right, 0, right},
    Binding{KeyCode::Home, 0, home},
    Binding{KeyCode::Control, U'K', home},
    Binding{KeyCode::End, 0, end},
    Binding{KeyCode::Control, U'N', end},
    Binding{KeyCode::CtrlLeft, 0, previous_word},
    Binding{KeyCode::Control, U'B', previous_word},
    Binding{KeyCode::CtrlRight, 0, next_word},
    Binding{KeyCode::Control, U'F', next_word},
    Binding{KeyCode::CtrlEnd, 0, remove_to_end},
    Binding{KeyCode::Control, U'E', remove_to_end},
    Binding{KeyCode::Escape, 0, remove_all},
    Binding{KeyCode::Control, U'U', remove_all},
    Binding{KeyCode::Insert, 0, switch_insert},
    Binding{KeyCode::Control, U'R', switch_insert},
    Binding{KeyCode::Tab, 0, tab},
    Binding{KeyCode::Control, U'C', break_key},
    Binding{KeyCode::Function, 0, function_key},
    Binding{KeyCode::EndOfInput, 0, input_ended},
};

// ---- the entry on the screen ----------------------------------------------------------------

// The line entry state of the running read_line, and where its first character stands. The
// start may be the pending column 81 (the prompt filled its line); the entry's cells then
// begin on the next line. Drawing that scrolls the text area moves the start up.
LineEntry line_entry;
int start_line = 1;
int start_column = 1;
int drawn_length = 0;  // characters of the entry on the screen

// Cells counted from column 1 of line 1, 80 to a line.
int start_cell() {
  return (start_line - 1) * kScreenColumns + (start_column - 1);
}
int line_of(int cell) {
  return cell / kScreenColumns + 1;
}
int column_of(int cell) {
  return cell % kScreenColumns + 1;
}

// Puts the cursor where the writing rules leave it after the first `count` characters of the
// entry: the start, or right after character count - 1 (column 81 after column 80).
void place_after(int count) {
  if (count == 0) {
    screen().line = start_line;
    screen().column = start_column;
    return;
  }
  const int last = start_cell() + count - 1;
  screen().line = line_of(last);
  screen().column = column_of(last) + 1;
}

// Puts the cursor on the cell of the edit position, where the next character goes; after an
// entry that fills the text area's last cell it stays pending there.
void place_for_key() {
  const int cell = start_cell() + line_entry.position;
  if (line_of(cell) > kTextLines) {
    place_after(line_entry.position);
  } else {
    screen().line = line_of(cell);
    screen().column = column_of(cell);
  }
}

void scroll_text_area() {
  screen().line = kTextLines;
  screen().column = 1;
  new_line();
  --start_line;
  assert(start_line >= 1);
}

// Writes the entry from its start and blanks the cells it no longer covers. The text area
// scrolls first when the entry needs lines below it.
void draw_entry() {
  const int length = line_entry.length;
  if (length > 0) {
    while (line_of(start_cell() + length - 1) > kTextLines)
      scroll_text_area();
  }
  screen().line = start_line;
  screen().column = start_column;
  for (int i = 0; i < length; ++i)
    write_character(line_entry.text[static_cast<std::size_t>(i)]);
  for (int i = length; i < drawn_length; ++i)
    write_character(U' ');
  drawn_length = length;
}

void write_ascii(std::string_view text) {
  for (const char c : text)
    write_character(static_cast<unsigned char>(c));
}

// Ctrl+C during an entry: "*Break*" after the entry, the message, a pause whose keys are
// dropped, one key, and the end of the program.
[[noreturn]] void break_stop() {
  device().discard_keys();
  screen().cursor_visible = false;
  set_whole_screen_writing(true);
  place_after(line_entry.length);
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

// Lets the user edit one entry; returns when it is entered.
void edit_entry(LineForm form) {
  line_entry = LineEntry{};
  start_line = screen().line;
  start_column = screen().column;
  drawn_length = 0;
  assert(start_line >= 1 && start_line <= kTextLines);
  for (;;) {
    place_for_key();
    screen().cursor_visible = true;
    screen().cursor_shape = line_entry.insert ? CursorShape::Block : CursorShape::Underline;
    device().show(screen());
    const EditAction action = apply(line_entry, device().read_key());
    switch (action) {
      case EditAction::Edited:
        draw_entry();
        break;
      case EditAction::Beep:
        device().beep();
        break;
      case EditAction::Ignored:
        break;
      case EditAction::Break:
        break_stop();
      case EditAction::InputEnded:
        // An entry cut off by the end of input counts as entered; so does the empty answer
        // to a question. An empty entry form has nothing to give.
        if (line_entry.length == 0 && form == LineForm::Entry) {
          screen().cursor_visible = false;
          throw ProgramEnd{kExitInputEnded};
        }
        line_entry.insert = false;
        [[fallthrough]];
      case EditAction::Entered:
        screen().cursor_visible = false;
        return;
    }
  }
}

}  // namespace

bool is_word_character(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

EditAction apply(LineEntry& entry, Key key) {
  EditAction action = EditAction::Beep;
  for (const Binding& binding : kBindings) {
    if (binding.code != key.code) continue;
    if (binding.letter != 0 && binding.letter != key.character) continue;
    action = binding.handler(entry, key);
    break;
  }
  assert(entry.position >= 0 && entry.position <= entry.length && entry.length <= kEntryLimit);
  return action;
}

std::optional<std::u32string> take_text(std::u32string_view entry) {
  constexpr std::size_t kNone = std::u32string_view::npos;
  const std::size_t first = std::min(entry.find_first_not_of(U" \t\n"), entry.size());
  std::u32string text;
  std::size_t rest = 0;  // where what follows the text begins
  if (first < entry.size() && entry[first] == U'"') {
    const std::size_t close = entry.find(U'"', first + 1);
    const std::size_t stop = close == kNone ? entry.size() : close;
    text = entry.substr(first + 1, stop - (first + 1));
    rest = close == kNone ? entry.size() : close + 1;
  } else {
    // A comma ends the text and is itself what follows it, so the entry is refused.
    rest = std::min(entry.find(U',', first), entry.size());
    text = entry.substr(first, rest - first);
    while (!text.empty() && text.back() == U' ')
      text.pop_back();
  }
  if (entry.find_first_not_of(U' ', rest) != kNone) return std::nullopt;
  return text;
}

std::u32string read_line(std::string_view prompt, LineForm form) {
  for (;;) {
    write_ascii(prompt);
    if (form == LineForm::Question) write_ascii("? ");
    edit_entry(form);
    std::optional<std::u32string> text = take_text(line_entry.view());
    if (text && form == LineForm::Entry) {
      place_after(line_entry.position);  // the next output continues here
      show_screen();
      return *std::move(text);
    }
    // Enter ends the question's line, and "Redo from start" goes below the entry: both
    // from the entry's end, so no later output covers part of it.
    place_after(line_entry.length);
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
