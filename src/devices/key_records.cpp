// The key records' mapping: a named key is written as xterm writes it, with its modifiers, and
// decoded as a terminal's bytes are; any other record by the unit it types.
#include "devices/key_records.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "console/keys.hpp"

namespace devices {
namespace {

using console::Key;
using console::KeyCode;
using console::named_key;
namespace vk = virtual_key;

constexpr unsigned char kEscape = 0x1B;

// How xterm writes a named key: keypad-transmit mode on, as the terminal device sets it, and Alt
// as an Esc before the key (xterm's metaSendsEscape, as tmux and most terminals send it).
enum class Writing : unsigned char {
  Letter,     // ESC O x; with modifiers ESC [ 1 ; m x (the cursor keys, Home, End, F1-F4)
  Numbered,   // ESC [ n ~; with modifiers ESC [ n ; m ~ (Insert, Delete, the page keys, F5-F12)
  Tab,        // TAB, also with Ctrl; ESC [ Z with Shift, whether Alt is held or not
  Backspace,  // DEL; BS with Ctrl
  Enter,      // CR
  Escape,     // ESC
};

struct NamedKey {
  std::uint16_t code = 0;
  Writing writing = Writing::Letter;
  int id = 0;  // the final letter of a Letter key, the number of a Numbered one
};

// Every key that has a virtual-key code of its own and no character of its own.
constexpr std::array kNamedKeys = {
    NamedKey{vk::kUp, Writing::Letter, 'A'},
    NamedKey{vk::kDown, Writing::Letter, 'B'},
    NamedKey{vk::kRight, Writing::Letter, 'C'},
    NamedKey{vk::kLeft, Writing::Letter, 'D'},
    NamedKey{vk::kClear, Writing::Letter, 'E'},  // the keypad's 5 without Num Lock
    NamedKey{vk::kEnd, Writing::Letter, 'F'},
    NamedKey{vk::kHome, Writing::Letter, 'H'},
    NamedKey{vk::kInsert, Writing::Numbered, 2},
    NamedKey{vk::kDelete, Writing::Numbered, 3},
    NamedKey{vk::kPrior, Writing::Numbered, 5},
    NamedKey{vk::kNext, Writing::Numbered, 6},
    NamedKey{vk::kF1, Writing::Letter, 'P'},
    NamedKey{vk::kF1 + 1, Writing::Letter, 'Q'},
    NamedKey{vk::kF1 + 2, Writing::Letter, 'R'},
    NamedKey{vk::kF1 + 3, Writing::Letter, 'S'},
    NamedKey{vk::kF1 + 4, Writing::Numbered, 15},
    NamedKey{vk::kF1 + 5, Writing::Numbered, 17},
    NamedKey{vk::kF1 + 6, Writing::Numbered, 18},
    NamedKey{vk::kF1 + 7, Writing::Numbered, 19},
    NamedKey{vk::kF1 + 8, Writing::Numbered, 20},
    NamedKey{vk::kF1 + 9, Writing::Numbered, 21},
    NamedKey{vk::kF1 + 10, Writing::Numbered, 23},
    NamedKey{vk::kF12, Writing::Numbered, 24},
    NamedKey{vk::kTab, Writing::Tab},
    NamedKey{vk::kBack, Writing::Backspace},
    NamedKey{vk::kReturn, Writing::Enter},
    NamedKey{vk::kEscape, Writing::Escape},
};

// The bytes of one key as a terminal sends them.
class KeyBytes {
 public:
  void add(unsigned char byte) { bytes_[size_++] = byte; }
  void add_number(int number) {
    if (number >= 10) add_number(number / 10);
    add(static_cast<unsigned char>('0' + number % 10));
  }
  std::span<const unsigned char> bytes() const { return std::span(bytes_.data(), size_); }

 private:
  std::array<unsigned char, 8> bytes_{};  // the longest: ESC [ 2 4 ; 8 ~
  std::size_t size_ = 0;
};

// The one byte of a Tab, Backspace, Enter or Esc.
unsigned char control_byte(Writing writing, bool control) {
  switch (writing) {
    case Writing::Tab:
      return '\t';
    case Writing::Backspace:
      return control ? '\b' : 0x7F;
    case Writing::Enter:
      return '\r';
    default:
      return kEscape;
  }
}

KeyBytes as_xterm_writes(const NamedKey& key, const KeyRecord& record) {
  // xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4.
  const int modifier = 1 + (record.shift ? 1 : 0) + (record.alt ? 2 : 0) + (record.control ? 4 : 0);
  KeyBytes out;
  if (key.writing == Writing::Letter || key.writing == Writing::Numbered) {
    out.add(kEscape);
    if (key.writing == Writing::Letter && modifier == 1) {
      out.add('O');
    } else {
      out.add('[');
      out.add_number(key.writing == Writing::Letter ? 1 : key.id);
      if (modifier != 1) {
        out.add(';');
        out.add_number(modifier);
      }
    }
    out.add(key.writing == Writing::Letter ? static_cast<unsigned char>(key.id) : '~');
    return out;
  }
  if (key.writing == Writing::Tab && record.shift) {
    for (const unsigned char c :
         {kEscape, static_cast<unsigned char>('['), static_cast<unsigned char>('Z')})
      out.add(c);
    return out;
  }
  if (record.alt) out.add(kEscape);
  out.add(control_byte(key.writing, record.control));
  return out;
}

// The key a named key's record gives, or nothing when the record's key has no name.
std::optional<Key> named_record_key(const KeyRecord& record) {
  const auto* found = std::find_if(kNamedKeys.begin(), kNamedKeys.end(), [&](const NamedKey& key) {
    return key.code == record.virtual_key;
  });
  if (found == kNamedKeys.end()) return std::nullopt;
  // The terminal's reading: Esc with a key right behind it is one key, an Alt combination.
  return console::decode_key(as_xterm_writes(*found, record).bytes(), console::More::None,
                             console::ByteSource::Keyboard)
      .key;
}

// Keys that only change the others: no key of their own.
bool modifier_only(std::uint16_t code) {
  switch (code) {
    case vk::kShift:
    case vk::kControl:
    case vk::kMenu:
    case vk::kCapital:
    case vk::kLeftWindows:
    case vk::kRightWindows:
    case vk::kNumLock:
    case vk::kScroll:
      return true;
    default:
      return code >= vk::kLeftShift && code <= vk::kRightAlt;
  }
}

bool high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<console::Key> KeyRecordReader::take(const KeyRecord& record) {
  // A modifier pressed alone comes between the records of other keys without parting them.
  if (modifier_only(record.virtual_key)) return std::nullopt;
  const char16_t waiting = high_surrogate_;
  high_surrogate_ = 0;
  const bool after_return = after_carriage_return_;
  after_carriage_return_ = record.unit == u'\r';
  const char16_t unit = record.unit;
  if (unit == u'\n' && after_return) return std::nullopt;  // the LF of a CR LF
  if (const std::optional<Key> named = named_record_key(record)) return named;
  if (unit == 0) return named_key(KeyCode::Other);
  // Alt with a key is no key of the line entry's; AltGr reports Ctrl and Alt, and types.
  if (record.alt && !record.control) return named_key(KeyCode::Other);
  if (unit < 0x20 || unit == 0x7F) {
    // A control code, read as the byte decoder reads it: Ctrl with a letter, mostly.
    const auto byte = static_cast<unsigned char>(unit);
    return console::decode_key(std::span(&byte, 1), console::More::None,
                               console::ByteSource::Stream)
        .key;
  }
  if (high_surrogate(unit)) {
    high_surrogate_ = unit;  // the character's second half comes in the next record
    return std::nullopt;
  }
  if (low_surrogate(unit)) {
    if (waiting == 0) return named_key(KeyCode::Other);
    const char32_t high = char32_t{waiting} - char32_t{0xD800};
    const char32_t low = char32_t{unit} - char32_t{0xDC00};
    return console::character_key(char32_t{0x10000} + (high << 10U) + low);
  }
  return console::character_key(unit);
}

}  // namespace devices
