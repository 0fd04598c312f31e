// A device for tests: keys come from a script, the screen is the model itself, and beeps,
// pauses and shows are counted so tests can check them.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/device.hpp"

namespace test_support {

class ScriptedDevice : public console::Device {
 public:
  // The cursor as the program showed it.
  struct ShownCursor {
    int line = 0;
    int column = 0;
    bool visible = false;
    console::CursorShape shape = console::CursorShape::Underline;

    friend bool operator==(const ShownCursor&, const ShownCursor&) = default;
  };

  ScriptedDevice() = default;
  explicit ScriptedDevice(std::initializer_list<console::Key> keys) : keys_(keys) {}

  // Keys already pressed.
  void add(console::Key key) { keys_.push_back(key); }
  // One Character key per UTF-8 character of the text (newline becomes Enter).
  void type(std::u32string_view text);
  void type(std::string_view ascii);
  // Keys pressed during the next pause: they become available when it ends.
  void add_during_pause(console::Key key) { during_pause_.push_back(key); }
  // Keys pressed only once the program waits with nothing available: discard_keys never
  // reaches them before that.
  void add_when_waiting(console::Key key) { when_waiting_.push_back(key); }
  // Every key of the script not yet taken or discarded.
  std::size_t keys_left() const {
    return keys_.size() + during_pause_.size() + when_waiting_.size();
  }

  console::Key read_key() override;
  void discard_keys() override;
  void show(const console::Screen& screen) override;
  void beep() override { ++beeps; }
  void pause(std::chrono::milliseconds duration) override;
  void line_scrolled_off(const console::ScreenLine& line) override { scrolled_off.push_back(line); }
  void screen_clearing(const console::Screen&) override { ++clears; }
  // Throws ProgramEnd{end_failure} when that is set: a device whose end fails, as one whose
  // last screen cannot be written.
  void program_ending(const console::Screen&) override;
  void entry_full() override { ++fulls; }
  bool input_cut() const override { return cut_input; }

  int shows = 0;
  int beeps = 0;
  int clears = 0;
  int endings = 0;
  int end_failure = 0;     // the status program_ending fails with, 0 for none
  int reads = 0;           // read_key calls
  int fulls = 0;           // keys refused for a full entry
  bool cut_input = false;  // what input_cut says
  std::size_t discarded = 0;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<console::ScreenLine> scrolled_off;
  std::vector<ShownCursor> shown_cursors;  // one per show
  console::Screen last_shown{};            // the screen of the latest show
  std::vector<console::Key> taken;         // the keys read_key returned, in order

 private:
  std::deque<console::Key> keys_;
  std::deque<console::Key> during_pause_;
  std::deque<console::Key> when_waiting_;
};

}  // namespace test_support
