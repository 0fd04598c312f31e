// Key events: what a device delivers to the console, whatever the keyboard or byte stream
// behind it.
#pragma once

#include <cstdint>

namespace console {

enum class KeyCode : std::uint8_t {
  Character,  // a key that produces a character; Key::character holds it (any Unicode scalar)
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  CtrlLeft,
  CtrlRight,
  CtrlEnd,
  Escape,
  Insert,
  Tab,
  Control,     // Ctrl plus a letter; Key::character holds the upper-case letter 'A'..'Z'
  Function,    // F1..F12; Key::character holds the number 1..12
  Other,       // any other key (cursor up and down, page keys, Alt combinations)
  EndOfInput,  // the input has ended: no key will ever come again
};

struct Key {
  KeyCode code = KeyCode::Other;
  char32_t character = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key character_key(char32_t c) {
  return {KeyCode::Character, c};
}
constexpr Key control_key(char letter) {
  return {KeyCode::Control, static_cast<char32_t>(letter)};
}
constexpr Key named_key(KeyCode code) {
  return {code, 0};
}

}  // namespace console
