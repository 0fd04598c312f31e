// The character properties come from the C library's wcwidth in its built-in UTF-8 locale,
// applied to this thread only, so the answer is the same whatever locale the user has and
// the program's own locale is left alone.
#include "console/cell_character.hpp"

#include <clocale>
#include <cwchar>

namespace console {
namespace {

// The C library counts the soft hyphen one column wide, but it is a format character that
// terminals show or hide as they please.
constexpr char32_t kSoftHyphen = 0xAD;

locale_t utf8_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

char32_t cell_character(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return character;
  if (character < 0xA0 || character > 0x10FFFF || character == kSoftHyphen) return kUnshowable;
  const locale_t locale = utf8_locale();
  if (locale == static_cast<locale_t>(0)) return kUnshowable;
  const locale_t previous = uselocale(locale);
  const int columns = wcwidth(static_cast<wchar_t>(character));
  uselocale(previous);
  return columns == 1 ? character : kUnshowable;
}

}  // namespace console
