// The character width from the C library's wcwidth in its built-in UTF-8 locale, applied to
// this thread only, so the answer is the same whatever locale the user has and the program's
// own locale is left alone.
#include "platform/character_width.hpp"

#include <clocale>
#include <cwchar>

namespace platform {
namespace {

locale_t utf8_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

}  // namespace

bool takes_one_column(char32_t character) {
  const locale_t locale = utf8_locale();
  if (locale == nullptr) return false;
  const locale_t previous = uselocale(locale);
  const int columns = wcwidth(static_cast<wchar_t>(character));
  uselocale(previous);
  return columns == 1;
}

bool one_wide_character_in_locale(char32_t character) {
  return wcwidth(static_cast<wchar_t>(character)) == 1;
}

}  // namespace platform
