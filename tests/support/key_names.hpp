// Keys as short readable names, so that a failing comparison of key lists says which key it was.
#pragma once

#include <string>

#include "console/keys.hpp"

namespace test_support {

// Turns a key into a short label by switching on its code: ordinary characters give themselves or
// a number, named keys a fixed word, and a code outside the listed cases falls through to "?".
inline std::string key_name(console::Key key) {
  using console::KeyCode;
  // The number is decimal, also after the "U+" prefix: character 0xE9 gives "U+233", not "U+E9".
  // Function keys use it too, so character 5 under Function gives "F5".
  const auto number = std::to_string(static_cast<unsigned>(key.character));
  switch (key.code) {
    case KeyCode::Character:
      return key.character < 0x80 ? std::string(1, static_cast<char>(key.character))
                                  : "U+" + number;
    case KeyCode::Enter:
      return "Enter";
    case KeyCode::Backspace:
      return "Backspace";
    case KeyCode::Delete:
      return "Del";
    case KeyCode::Left:
      return "Left";
    case KeyCode::Right:
      return "Right";
    case KeyCode::Home:
      return "Home";
    case KeyCode::End:
      return "End";
    case KeyCode::CtrlLeft:
      return "CtrlLeft";
    case KeyCode::CtrlRight:
      return "CtrlRight";
    case KeyCode::CtrlEnd:
      return "CtrlEnd";
    case KeyCode::Escape:
      return "Esc";
    case KeyCode::Insert:
      return "Ins";
    case KeyCode::Tab:
      return "Tab";
    case KeyCode::Control:
      // The character is appended as stored, so a stored 'C' gives "^C".
      return std::string("^") + static_cast<char>(key.character);
    case KeyCode::Function:
      return "F" + number;
    case KeyCode::Other:
      return "Other";
    case KeyCode::EndOfInput:
      return "EOF";
  }
  return "?";
}

}  // namespace test_support
