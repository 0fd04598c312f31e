/*
 * Scripted keys queue at the back and are read from the front, in the order added.
 */
#include "console/scripted_device.hpp"

namespace console {

void ScriptedDevice::type(std::u32string_view text) {
  for (const char32_t c : text) {
    keys_.push_back(c == U'\n' ? named_key(KeyCode::Enter) : character_key(c));
  }
}

void ScriptedDevice::type(std::string_view ascii) {
  for (const char c : ascii) {
    // Without the cast, a byte above 127 would turn into a huge value where char is signed.
    keys_.push_back(c == '\n' ? named_key(KeyCode::Enter)
                              : character_key(static_cast<unsigned char>(c)));
  }
}

Key ScriptedDevice::read_key() {
  // A used-up script answers end of input on every further read, never blocking.
  if (keys_.empty()) return named_key(KeyCode::EndOfInput);
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedDevice::discard_keys() {
  // Adds up over calls; must precede the clear.
  discarded += keys_.size();
  keys_.clear();
}

}  // namespace console
