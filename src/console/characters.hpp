// The console's characters: what a screen cell shows for a character written to it, the UTF-8
// bytes a character is written as, for the devices that write bytes and for the number reading,
// which works on bytes, and the characters a UTF-8 text holds, for the texts the console writes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// ---- what a cell shows ----------------------------------------------------------------------

constexpr char32_t kUnshowable = U'?';

// Every cell is one column wide on every device, so a character that does not take exactly one
// column of its own (a control, a format or bidirectional control, a line or paragraph separator,
// a combining mark, a wide character, an unassigned code point) shows as "?"; printable
// single-width characters, accented letters among them, show as themselves. The text an entry
// holds is never changed: only what its cells show.
char32_t shown_beyond_ascii(char32_t character);
inline char32_t cell_character(char32_t character) {
  return character >= 0x20 && character < 0x7F ? character : shown_beyond_ascii(character);
}

// ---- UTF-8 ----------------------------------------------------------------------------------

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::size_t kMaxUtf8Length = 4;

// Encodes one character into `out` and returns the number of bytes (1..4). A value that is no
// Unicode scalar (a surrogate, or above U+10FFFF) is encoded as U+FFFD.
constexpr std::size_t encode_utf8(char32_t c, char* out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

inline void append_utf8(std::string& out, char32_t c) {
  std::array<char, kMaxUtf8Length> bytes{};
  out.append(bytes.data(), encode_utf8(c, bytes.data()));
}

// One UTF-8 character at the start of `bytes` (not empty): the character, and the bytes it
// takes. What is no character (a byte that cannot start one, one cut short, an overlong form, a
// surrogate, a value beyond U+10FFFF) gives none, and the bytes that belong together as it: the
// lead byte and the continuation bytes it announces, up to one that cannot continue it.
struct Utf8Character {
  std::optional<char32_t> character;
  std::size_t length = 0;
};
Utf8Character decode_utf8(std::string_view bytes);

// The bytes a UTF-8 lead byte announces: 2 to 4, or 1 for a byte that cannot start a character
// (ASCII among them).
std::size_t utf8_length_announced(unsigned char lead);

// The characters of a UTF-8 text as decode_utf8 finds them, what is no character counting as
// one: as many as the text takes cells.
std::size_t characters_in(std::string_view utf8);

inline std::string to_utf8(std::u32string_view text) {
  std::string utf8;
  for (const char32_t c : text)
    append_utf8(utf8, c);
  return utf8;
}

}  // namespace console
