// The line entry's key table: one handler for each key it knows, and the text taken from a
// finished entry.
#include "console/line_entry.hpp"

#include <algorithm>
#include <cassert>

namespace console {
namespace {

constexpr int kTabWidth = 8;

// ---- editing, one handler per key of the table ----------------------------------------------

// A key that produces a character, as opposed to a control code or something that is not a
// Unicode scalar value; only those may enter the entry and a screen cell.
bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c <= 0x10FFFF;
}

// Notes that the characters from index `from` on may have changed.
void mark_changed(LineEntry& e, int from) {
  e.changed_from = std::min(e.changed_from, from);
}

// Removes the character at index `at` (< length).
void remove_at(LineEntry& e, int at) {
  mark_changed(e, at);
  char32_t* const begin = e.text.data();
  std::copy(begin + at + 1, begin + e.length, begin + at);
  --e.length;
}

// Writes `c` at the edit position and moves past it; refused when the entry would pass the
// limit.
EditAction put(LineEntry& e, char32_t c) {
  const bool grows = e.insert || e.position == e.length;
  if (grows && e.length == kEntryLimit) return EditAction::Full;
  mark_changed(e, e.position);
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
  if (e.length == kEntryLimit) return EditAction::Full;
  mark_changed(e, e.length);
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
  mark_changed(e, e.position);
  e.length = e.position;
  return EditAction::Edited;
}

EditAction remove_all(LineEntry& e, Key) {
  e.insert = false;
  mark_changed(e, 0);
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
  if (new_length > kEntryLimit) return EditAction::Full;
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

// Ctrl+D, the terminal's end-of-file key: on an empty entry it ends the input, as for bc or a
// shell; with text in the entry it is refused.
EditAction end_of_file_key(LineEntry& e, Key) {
  return e.length == 0 ? EditAction::InputEnded : EditAction::Beep;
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
    Binding{KeyCode::Control, U'D', end_of_file_key},
    Binding{KeyCode::Function, 0, function_key},
    Binding{KeyCode::EndOfInput, 0, input_ended},
};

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
  assert(entry.changed_from >= 0 && entry.changed_from <= kEntryLimit);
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

}  // namespace console
