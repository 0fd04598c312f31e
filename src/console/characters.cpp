// The character properties come from the system's character width (platform/), the same on
// every system and whatever locale the user has.
#include "console/characters.hpp"

#include "platform/character_width.hpp"

namespace console {
namespace {

// The C library counts the soft hyphen one column wide, but it is a format character that
// terminals show or hide as they please.
constexpr char32_t kSoftHyphen = 0xAD;

}  // namespace

// Printable ASCII never gets here: the header's inline part returns it as it is.
char32_t shown_beyond_ascii(char32_t character) {
  if (character < 0xA0 || character > 0x10FFFF || character == kSoftHyphen) return kUnshowable;
  return platform::takes_one_column(character) ? character : kUnshowable;
}

}  // namespace console
