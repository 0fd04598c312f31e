// The character properties come from the system's character width (platform/), the same on
// every system and whatever locale the user has; UTF-8 decoded by the standard's rules.
#include "console/characters.hpp"

#include <array>

#include "platform/character_width.hpp"

namespace console {
namespace {

// The C library counts the soft hyphen one column wide, but it is a format character that
// terminals show or hide as they please.
constexpr char32_t kSoftHyphen = 0xAD;

}  // namespace

std::size_t utf8_length_announced(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 1;
}

Utf8Character decode_utf8(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  const std::size_t announced = utf8_length_announced(lead);
  std::size_t length = 1;
  while (length < announced && length < bytes.size() && (byte(length) & 0xC0) == 0x80)
    ++length;
  if (announced == 1 || length < announced) return {std::nullopt, length};
  char32_t code = lead & (0x7F >> announced);
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (byte(i) & 0x3F);
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[announced] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return {std::nullopt, length};
  return {code, length};
}

std::size_t characters_in(std::string_view utf8) {
  std::size_t count = 0;
  while (!utf8.empty()) {
    utf8.remove_prefix(decode_utf8(utf8).length);
    ++count;
  }
  return count;
}

// Printable ASCII never gets here: the header's inline part returns it as it is.
char32_t shown_beyond_ascii(char32_t character) {
  if (character < 0xA0 || character > 0x10FFFF || character == kSoftHyphen) return kUnshowable;
  return platform::takes_one_column(character) ? character : kUnshowable;
}

}  // namespace console
