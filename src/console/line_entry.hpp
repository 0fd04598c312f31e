// The line entry's editing state and its key table, apart from the screen: what each key does to
// the entry text, the edit position and the insert flag, and how the text is taken from a
// finished entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.hpp"

namespace console {

// The most characters an entry takes: a number of up to 255 digits.
constexpr int kEntryLimit = 255;

struct LineEntry {
  std::array<char32_t, kEntryLimit> text{};
  int length = 0;    // 0..kEntryLimit
  int position = 0;  // the edit position, 0..length
  bool insert = false;
  // The first index whose character the keys may have changed since whoever draws the entry
  // last set this back to kEntryLimit (nothing changed). Every character from there on, and
  // every place past the end that the entry covered before, may differ; none before it does.
  int changed_from = kEntryLimit;

  std::u32string_view view() const { return {text.data(), static_cast<std::size_t>(length)}; }
};

// What the line entry has to do after a key.
enum class EditAction : std::uint8_t {
  Edited,      // the entry (from changed_from on), its edit position or its mode may have changed
  Beep,        // the key is refused; nothing changed
  Full,        // the key is refused, for the entry holds all it takes; nothing changed
  Ignored,     // nothing changed, no beep (function keys)
  Entered,     // Enter: the editing is over
  Break,       // Ctrl+C: the break stop
  InputEnded,  // no key will come again
};

// Applies one key to the entry. Keeps 0 <= position <= length <= kEntryLimit for any key.
EditAction apply(LineEntry& entry, Key key);

// Letters A-Z, a-z and digits: the characters of a word for the word moves.
bool is_word_character(char32_t character);

// The text taken from a finished entry: leading blanks, tabs and line feeds skipped; a quoted
// text up to the closing quote (or the end); otherwise up to the first comma with trailing
// blanks removed. No value when the entry is refused (a comma outside quotes, or anything but
// blanks after the closing quote).
std::optional<std::u32string> take_text(std::u32string_view entry);

}  // namespace console
