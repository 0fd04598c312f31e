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

namespace console {

class ScriptedDevice : public Device {
 public:
  ScriptedDevice() = default;
  explicit ScriptedDevice(std::initializer_list<Key> keys) : keys_(keys) {}

  void add(Key key) { keys_.push_back(key); }
  // One Character key per UTF-8 character of the text (newline becomes Enter).
  void type(std::u32string_view text);
  void type(std::string_view ascii);
  std::size_t keys_left() const { return keys_.size(); }

  Key read_key() override;
  bool key_available() override { return !keys_.empty(); }
  void discard_keys() override;
  void show(const Screen&) override { ++shows; }
  void beep() override { ++beeps; }
  void pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
  void line_scrolled_off(const ScreenLine& line) override { scrolled_off.push_back(line); }
  void screen_clearing(const Screen&) override { ++clears; }
  void program_ending(const Screen&) override { ++endings; }

  int shows = 0;
  int beeps = 0;
  int clears = 0;
  int endings = 0;
  std::size_t discarded = 0;
  std::vector<std::chrono::milliseconds> pauses;
  std::vector<ScreenLine> scrolled_off;

 private:
  std::deque<Key> keys_;
};

}  // namespace console
