// The key records' mapping: named keys first, then the unit the record types.
#include "devices/key_records.hpp"

#include <span>

#include "console/keys.hpp"

namespace devices {
namespace {

using console::Key;
using console::KeyCode;
using console::named_key;

// The keys that have a virtual-key code of their own and no character.
std::optional<Key> named_virtual_key(std::uint16_t code, bool control) {
  namespace vk = virtual_key;
  switch (code) {
    case vk::kReturn:
      return named_key(KeyCode::Enter);
    case vk::kBack:
      return named_key(KeyCode::Backspace);
    case vk::kTab:
      return named_key(KeyCode::Tab);
    case vk::kEscape:
      return named_key(KeyCode::Escape);
    case vk::kDelete:
      return named_key(KeyCode::Delete);
    case vk::kInsert:
      return named_key(KeyCode::Insert);
    case vk::kLeft:
      return named_key(control ? KeyCode::CtrlLeft : KeyCode::Left);
    case vk::kRight:
      return named_key(control ? KeyCode::CtrlRight : KeyCode::Right);
    case vk::kHome:
      return named_key(KeyCode::Home);
    case vk::kEnd:
      return named_key(control ? KeyCode::CtrlEnd : KeyCode::End);
    case vk::kUp:
    case vk::kDown:
    case vk::kPrior:
    case vk::kNext:
    case vk::kClear:
      return named_key(KeyCode::Other);
    default:
      break;
  }
  if (code >= vk::kF1 && code <= vk::kF12) {
    return Key{KeyCode::Function, static_cast<char32_t>(code - vk::kF1 + 1)};
  }
  return std::nullopt;
}

// Keys that only change the others: no key of their own.
bool modifier_only(std::uint16_t code) {
  namespace vk = virtual_key;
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
  const char16_t waiting = high_surrogate_;
  high_surrogate_ = 0;
  if (const std::optional<Key> named = named_virtual_key(record.virtual_key, record.control)) {
    return named;
  }
  const char16_t unit = record.unit;
  if (unit == 0) {
    if (modifier_only(record.virtual_key)) return std::nullopt;
    return named_key(KeyCode::Other);
  }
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
