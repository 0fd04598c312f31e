// The Windows console's key records read as key events, exactly as the byte decoder reads what a
// terminal sends for the same key press: a named key (the cursor and editing keys, Tab,
// Backspace, Enter, Esc, F1-F12) with its modifiers is written as xterm writes it and decoded,
// and a record that types a control code is decoded as that byte, so the console, a terminal
// and a pipe give the same key. Nothing here needs the Windows headers: the virtual-key codes
// are the system's fixed values, and a test on any system can check the mapping.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keys.hpp"

namespace devices {

// The virtual-key codes the mapping names (the values of the Windows VK_ constants).
namespace virtual_key {
constexpr std::uint16_t kBack = 0x08;
constexpr std::uint16_t kTab = 0x09;
constexpr std::uint16_t kClear = 0x0C;
constexpr std::uint16_t kReturn = 0x0D;
constexpr std::uint16_t kShift = 0x10;
constexpr std::uint16_t kControl = 0x11;
constexpr std::uint16_t kMenu = 0x12;  // Alt
constexpr std::uint16_t kCapital = 0x14;
constexpr std::uint16_t kEscape = 0x1B;
constexpr std::uint16_t kPrior = 0x21;
constexpr std::uint16_t kNext = 0x22;
constexpr std::uint16_t kEnd = 0x23;
constexpr std::uint16_t kHome = 0x24;
constexpr std::uint16_t kLeft = 0x25;
constexpr std::uint16_t kUp = 0x26;
constexpr std::uint16_t kRight = 0x27;
constexpr std::uint16_t kDown = 0x28;
constexpr std::uint16_t kInsert = 0x2D;
constexpr std::uint16_t kDelete = 0x2E;
constexpr std::uint16_t kLeftWindows = 0x5B;
constexpr std::uint16_t kRightWindows = 0x5C;
constexpr std::uint16_t kF1 = 0x70;  // to 0x7B: F1-F12
constexpr std::uint16_t kF12 = 0x7B;
constexpr std::uint16_t kNumLock = 0x90;
constexpr std::uint16_t kScroll = 0x91;
constexpr std::uint16_t kLeftShift = 0xA0;  // to 0xA5: the left and right Shift, Ctrl, Alt
constexpr std::uint16_t kRightAlt = 0xA5;
}  // namespace virtual_key

// One key-down record: its virtual-key code, the UTF-16 unit it types (0 for none) and the
// modifiers held (either Ctrl, either Alt, Shift).
struct KeyRecord {
  std::uint16_t virtual_key = 0;
  char16_t unit = 0;
  bool control = false;
  bool alt = false;
  bool shift = false;
};

class KeyRecordReader {
 public:
  // The key of a key-down record; nothing for a modifier alone, for the first half of a
  // character typed as two records (a surrogate pair), whose key comes with the second, or for
  // a line feed right after a carriage return: text pasted into the console comes as one record
  // per character, and its CR LF line ends are one Enter each, as in a pipe.
  std::optional<console::Key> take(const KeyRecord& record);
  // Forgets a first half still waiting for its second, and a carriage return just taken.
  void reset() {
    high_surrogate_ = 0;
    after_carriage_return_ = false;
  }

 private:
  char16_t high_surrogate_ = 0;
  bool after_carriage_return_ = false;
};

}  // namespace devices
