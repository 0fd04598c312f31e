// Key scripts for the tests of the line entry: a short text for a run of keys, so that a case
// reads as what the user types.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"

namespace console {

// Keys written as text: ordinary characters are typed, "<Name>" is a named key: L R Home End
// BS Del Ins Tab Esc CL CR CE (Ctrl+Left/Right/End) Enter Up (an "other" key) Fn (function
// key n) ^X (Ctrl+X) EOF. "\n" is Enter.
inline std::vector<Key> keys(std::u32string_view script) {
  struct Name {
    std::u32string_view name;
    Key key;
  };
  static const Name names[] = {
      {U"L", named_key(KeyCode::Left)},         {U"R", named_key(KeyCode::Right)},
      {U"Home", named_key(KeyCode::Home)},      {U"End", named_key(KeyCode::End)},
      {U"BS", named_key(KeyCode::Backspace)},   {U"Del", named_key(KeyCode::Delete)},
      {U"Ins", named_key(KeyCode::Insert)},     {U"Tab", named_key(KeyCode::Tab)},
      {U"Esc", named_key(KeyCode::Escape)},     {U"CL", named_key(KeyCode::CtrlLeft)},
      {U"CR", named_key(KeyCode::CtrlRight)},   {U"CE", named_key(KeyCode::CtrlEnd)},
      {U"Enter", named_key(KeyCode::Enter)},    {U"Up", named_key(KeyCode::Other)},
      {U"EOF", named_key(KeyCode::EndOfInput)},
  };
  std::vector<Key> result;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char32_t c = script[i];
    if (c == U'\n') {
      result.push_back(named_key(KeyCode::Enter));
      continue;
    }
    if (c != U'<') {
      result.push_back(character_key(c));
      continue;
    }
    const std::size_t close = script.find(U'>', i);
    const std::u32string_view name = script.substr(i + 1, close - i - 1);
    i = close;
    if (name[0] == U'^') {
      result.push_back({KeyCode::Control, name[1]});
    } else if (name[0] == U'F' && name.size() > 1 && name[1] >= U'0' && name[1] <= U'9') {
      result.push_back({KeyCode::Function, static_cast<char32_t>(std::stoi(
                                               std::string(name.begin() + 1, name.end())))});
    } else {
      bool found = false;
      for (const Name& n : names) {
        if (n.name == name) {
          result.push_back(n.key);
          found = true;
        }
      }
      if (!found) ADD_FAILURE() << "unknown key name in a test script";
    }
  }
  return result;
}

}  // namespace console
