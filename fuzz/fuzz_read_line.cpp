// Fuzz target: the line entry on arbitrary key streams, from any cursor position. Every time
// the entry waits for a key the screen model must show exactly the entry: the edit position
// and every cell of the entry inside the text area, the entry's characters in its cells (as a
// cell shows them), and at most 255 characters. A shadow entry, fed the same keys through the
// editing table, says what the entry is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/characters.hpp"
#include "console/console.hpp"
#include "console/line_entry.hpp"
#include "console/read_line.hpp"
#include "key_stream.hpp"
#include "support/scripted_device.hpp"

namespace {

using console::EditAction;
using console::kScreenColumns;
using console::kTextLines;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line entry: %s\n", what);
  std::abort();
}

class CheckingDevice : public test_support::ScriptedDevice {
 public:
  console::LineEntry shadow;
  bool stopped = false;  // Ctrl+C: the break stop writes its own texts

  console::Key read_key() override {
    const console::Key key = ScriptedDevice::read_key();
    if (stopped) return key;
    const EditAction action = console::apply(shadow, key);
    if (action == EditAction::Break) stopped = true;
    // A refused entry ("Redo from start") is followed at once by a new, empty one.
    const bool ends = action == EditAction::Entered || action == EditAction::InputEnded;
    if (ends && !console::take_text(shadow.view()).has_value()) shadow = console::LineEntry{};
    return key;
  }

  void show(const console::Screen& screen) override {
    ScriptedDevice::show(screen);
    if (screen.line < 1 || screen.line > console::kScreenLines || screen.column < 1 ||
        screen.column > kScreenColumns + 1)
      fail("cursor outside the screen");
    if (stopped || !screen.cursor_visible) return;
    if (screen.line > kTextLines) fail("cursor below the text area while editing");
    if (shadow.length > console::kEntryLimit) fail("entry longer than 255");
    // The cursor stands on the edit position's cell (pending after the text area's last cell).
    const int cursor_cell = (screen.line - 1) * kScreenColumns + (screen.column - 1);
    const int start = cursor_cell - shadow.position;
    if (start < 0) fail("entry starts above the screen");
    if (start + shadow.length > kTextLines * kScreenColumns) fail("entry below the text area");
    for (int i = 0; i < shadow.length; ++i) {
      const int cell = start + i;
      const console::Cell& shown = screen.at(cell / kScreenColumns + 1, cell % kScreenColumns + 1);
      if (shown.character != console::cell_character(shadow.text[static_cast<std::size_t>(i)]))
        fail("screen does not show the entry");
    }
    const auto shape =
        shadow.insert ? console::CursorShape::Block : console::CursorShape::Underline;
    if (screen.cursor_shape != shape) fail("cursor shape does not follow the insert flag");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader bytes{data, size};
  CheckingDevice device;
  console::attach(device);
  // Where the prompt leaves the cursor: any line of the text area, any column up to the
  // pending one; the form from one bit.
  const std::uint8_t place = bytes.next();
  const int line = place % kTextLines + 1;
  const int column = bytes.next() % (kScreenColumns + 1) + 1;
  const auto form = (place & 0x80) != 0 ? console::LineForm::Question : console::LineForm::Entry;
  console::screen().line = line;
  console::screen().column = column;
  while (!bytes.empty())
    device.add(fuzz::next_key(bytes));
  try {
    // Entries one after the other, as the dialogue asks them, until the keys run out.
    for (int entries = 0; entries < 64 && device.keys_left() > 0; ++entries) {
      const std::u32string text = console::read_line(" introdurre x : ", form);
      if (text.size() > static_cast<std::size_t>(console::kEntryLimit)) fail("text too long");
      device.shadow = console::LineEntry{};
    }
  } catch (const console::ProgramEnd&) {
  }
  return 0;
}
