// The number text of the screen: a sign character, then the value rounded to 16 significant
// digits in fixed notation (no "0" before the point) or with a "D" exponent.
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "console/number_text.hpp"

namespace console {
namespace {

// Room for the correctly rounded 16-digit decimal "d.ddddddddddddddde±XXX".
constexpr int kDecimalBufferSize = 32;

void append_zeros(std::string& text, int count) {
  text.append(static_cast<std::size_t>(count), '0');
}

}  // namespace

std::string number_to_text(double value) {
  std::string text(1, value < 0 ? '-' : ' ');  // negative zero is not < 0: it gets a blank
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return text + "Inf";
  if (value == 0) return text + "0";

  // to_chars rounds as printf's "%.15e" does, but never uses the locale's decimal point.
  std::array<char, kDecimalBufferSize> buffer{};
#if defined(__EMSCRIPTEN__)
  // The WebAssembly build's C++ library lacks to_chars for doubles; its C library (musl)
  // always writes a point, whatever the locale.
  const int length =
      std::snprintf(buffer.data(), buffer.size(), "%.*e", kSignificantDigits - 1, std::fabs(value));
  assert(length > 0 && length < kDecimalBufferSize);
  const char* const written_end = buffer.data() + length;
#else
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, std::fabs(value),
                    std::chars_format::scientific, kSignificantDigits - 1);
  assert(written.ec == std::errc{});
  const char* const written_end = written.ptr;
#endif

  // The 16 digits without the point, then the digits D without trailing zeros: value = D × 10^E.
  std::array<char, kSignificantDigits> digits{};
  digits[0] = buffer[0];
  for (int i = 1; i < kSignificantDigits; ++i)
    digits[static_cast<std::size_t>(i)] = buffer[static_cast<std::size_t>(i + 1)];
  // After the 16 digits and the point: "e", the sign, the exponent digits.
  const char* exponent_sign = buffer.data() + kSignificantDigits + 2;
  int point_exponent = 0;
  std::from_chars(exponent_sign + 1, written_end, point_exponent);
  if (*exponent_sign == '-') point_exponent = -point_exponent;
  int n = kSignificantDigits;
  while (n > 1 && digits[static_cast<std::size_t>(n - 1)] == '0')
    --n;
  const int e = point_exponent - (n - 1);
  const std::string_view d(digits.data(), static_cast<std::size_t>(n));

  if (std::abs(e) <= kSignificantDigits && e + n <= kSignificantDigits) {
    if (e >= 0) {
      text += d;
      append_zeros(text, e);
    } else if (e + n > 0) {
      text += d.substr(0, static_cast<std::size_t>(e + n));
      text += '.';
      text += d.substr(static_cast<std::size_t>(e + n));
    } else {
      text += '.';
      append_zeros(text, -(e + n));
      text += d;
    }
    return text;
  }

  text += d[0];
  if (n > 1) {
    text += '.';
    text += d.substr(1);
  }
  text += 'D';
  text += point_exponent >= 0 ? '+' : '-';
  const int magnitude = std::abs(point_exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

}  // namespace console
