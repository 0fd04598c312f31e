// The reading of one entry on the screen model: read_line with 255 digits typed and Enter, the
// keys from memory and a device that shows nothing, so that what is timed is the console's own
// work per entry (the key table and the drawing into the model), as a pipe runs it. The entry
// starts after the prompt on the first line, or on the last line of the text area, where it
// scrolls the screen as it grows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "console/console.hpp"
#include "console/device.hpp"
#include "console/line_entry.hpp"
#include "console/read_line.hpp"
#include "console/screen.hpp"

namespace {

// Keys from a list, again from its start after every rewind; nothing is shown.
class KeyListDevice : public console::Device {
 public:
  explicit KeyListDevice(std::vector<console::Key> keys) : keys_(std::move(keys)) {}
  void rewind() { next_ = 0; }

  console::Key read_key() override {
    if (next_ == keys_.size()) return console::named_key(console::KeyCode::EndOfInput);
    return keys_[next_++];
  }
  void discard_keys() override { next_ = keys_.size(); }
  void show(const console::Screen&) override {}
  void beep() override {}
  void pause(std::chrono::milliseconds) override {}

 private:
  std::vector<console::Key> keys_;
  std::size_t next_ = 0;
};

std::vector<console::Key> typed_entry(int digits) {
  std::vector<console::Key> keys;
  keys.reserve(static_cast<std::size_t>(digits) + 1);
  for (int i = 0; i < digits; ++i)
    keys.push_back(console::character_key(static_cast<char32_t>(U'0' + (i * 7 + 3) % 10)));
  keys.push_back(console::named_key(console::KeyCode::Enter));
  return keys;
}

void BM_ReadEntry(benchmark::State& state) {
  const int digits = static_cast<int>(state.range(0));
  const int line = static_cast<int>(state.range(1));
  KeyListDevice device(typed_entry(digits));
  console::attach(device);
  for ([[maybe_unused]] auto _ : state) {
    device.rewind();
    console::screen().line = line;
    console::screen().column = 1;
    benchmark::DoNotOptimize(console::read_line(" introdurre x : ", console::LineForm::Entry));
  }
  state.SetItemsProcessed(state.iterations() * digits);
}

BENCHMARK(BM_ReadEntry)
    ->ArgNames({"digits", "line"})
    ->Args({console::kEntryLimit, 1})
    ->Args({console::kEntryLimit, console::kTextLines})
    ->Args({64, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
