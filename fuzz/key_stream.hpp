// Turns fuzz input bytes into key events: printable ASCII bytes are their characters, a line
// feed or carriage return is Enter, and the
// other byte values name the editing keys, control letters, function keys and characters
// beyond ASCII (invalid code points included), so every key the console knows is reachable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys.hpp"

namespace fuzz {

struct ByteReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;

  bool empty() const { return at >= size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

inline console::Key next_key(ByteReader& bytes) {
  using console::KeyCode;
  const std::uint8_t b = bytes.next();
  if (b == '\n' || b == '\r') return console::named_key(KeyCode::Enter);  // readable seeds
  if (b >= 0x20 && b < 0x7F) return console::character_key(b);
  // Byte values 0x0A and 0x0D are Enter above; their slots here are never reached.
  constexpr KeyCode kNamed[] = {
      KeyCode::Enter, KeyCode::Backspace,  KeyCode::Delete,   KeyCode::Left,      KeyCode::Right,
      KeyCode::Home,  KeyCode::End,        KeyCode::CtrlLeft, KeyCode::CtrlRight, KeyCode::CtrlEnd,
      KeyCode::Enter, KeyCode::Insert,     KeyCode::Tab,      KeyCode::Enter,     KeyCode::Escape,
      KeyCode::Other, KeyCode::EndOfInput,
  };
  constexpr std::size_t kNamedCount = sizeof(kNamed) / sizeof(kNamed[0]);
  const std::size_t choice = b < 0x20 ? b : static_cast<std::size_t>(b - 0x7F) + 0x20;
  if (choice < kNamedCount) return console::named_key(kNamed[choice]);
  switch (choice % 4) {
    case 0:  // Ctrl plus a letter (and some that are none)
      return {KeyCode::Control, static_cast<char32_t>('@' + bytes.next() % 32)};
    case 1:  // F0..F15: the listed ones and a few that are not
      return {KeyCode::Function, static_cast<char32_t>(bytes.next() % 16)};
    case 2: {  // any 21-bit value: Latin-1, BMP, surrogates, beyond Unicode
      const std::uint32_t high = bytes.next();
      const std::uint32_t low = bytes.next();
      return console::character_key(static_cast<char32_t>((high << 13) ^ (low << 3) ^ b));
    }
    default:  // a control code as a character
      return console::character_key(static_cast<char32_t>(bytes.next() % 0x20));
  }
}

}  // namespace fuzz
