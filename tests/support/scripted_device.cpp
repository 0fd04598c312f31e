// The scripted test device: a key script in three stages (pressed, pressed during a pause,
// pressed while the program waits) and a record of what the program showed.
#include "support/scripted_device.hpp"

namespace test_support {

// Plays a key script to the program and records what the program does. Keys wait in three queues;
// read_key takes only from the available one, which pause refills with its whole queue and
// read_key itself refills when it finds it empty.
void ScriptedDevice::type(std::u32string_view text) {
  for (const char32_t c : text) {
    keys_.push_back(c == U'\n' ? console::named_key(console::KeyCode::Enter)
                               : console::character_key(c));
  }
}

void ScriptedDevice::type(std::string_view ascii) {
  for (const char c : ascii) {
    keys_.push_back(c == '\n' ? console::named_key(console::KeyCode::Enter)
                              : console::character_key(static_cast<unsigned char>(c)));
  }
}

console::Key ScriptedDevice::read_key() {
  ++reads;
  if (keys_.empty() && !when_waiting_.empty()) {
    // One key per call, so that a discard_keys before the next read cannot reach the later ones.
    keys_.push_back(when_waiting_.front());
    when_waiting_.pop_front();
  }
  if (keys_.empty()) {
    // An exhausted script answers with EndOfInput each time instead of blocking, and records it in
    // taken too.
    taken.push_back(console::named_key(console::KeyCode::EndOfInput));
    return taken.back();
  }
  const console::Key key = keys_.front();
  keys_.pop_front();
  taken.push_back(key);
  return key;
}

void ScriptedDevice::discard_keys() {
  discarded += keys_.size();
  keys_.clear();
}

void ScriptedDevice::show(const console::Screen& screen) {
  ++shows;
  shown_cursors.push_back({screen.line, screen.column, screen.cursor_visible, screen.cursor_shape});
  last_shown = screen;
}

void ScriptedDevice::program_ending(const console::Screen&) {
  ++endings;
  if (end_failure != 0) throw console::ProgramEnd{end_failure};
}

void ScriptedDevice::pause(std::chrono::milliseconds duration) {
  pauses.push_back(duration);
  // Appended, so keys already available are read first.
  keys_.insert(keys_.end(), during_pause_.begin(), during_pause_.end());
  during_pause_.clear();
}

}  // namespace test_support
