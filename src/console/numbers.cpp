// The screen's numbers. The number text: a sign character, then the value rounded to 16
// significant digits in fixed notation (no "0" before the point) or with a "D" exponent. The
// number reading, from the start of a text: decimal numbers with blanks ignored inside, "E"/"D"
// exponents, "&H"/"&O"/"&" whole numbers, and the type marks "#", "!", "%", "&".
#include "console/numbers.hpp"

#include <array>
#include <cassert>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace console {

// ---- number text ----------------------------------------------------------------------------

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

// ---- number reading -------------------------------------------------------------------------

namespace {

// Digits beyond the 18th significant one only move the point.
constexpr int kReadDigits = 18;
// Counts of digits and exponents saturate here: far beyond any double's decimal exponent, and
// far below what would overflow the 64-bit sums formed from them.
constexpr std::int64_t kCountLimit = 1'000'000'000;
// Decimal exponents outside this range are 0 or an overflow whatever the 18 digits are.
constexpr std::int64_t kExponentLimit = 400;

constexpr std::int64_t kSmallestShort = -32768;
constexpr std::int64_t kLargestShort = 32767;
constexpr std::int64_t kSmallestLong = -2147483648LL;
constexpr std::int64_t kLargestLong = 2147483647LL;

// A cursor over the text: peek() gives 0 past the end, so no read ever leaves the text.
struct Reader {
  std::string_view text;
  std::size_t position = 0;

  unsigned char peek() const {
    return position < text.size() ? static_cast<unsigned char>(text[position]) : 0;
  }
  void take() { ++position; }
  bool at_end() const { return position >= text.size(); }
};

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Characters ignored inside a decimal number (and between a number and its type mark).
bool is_ignored(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_ignored(Reader& reader) {
  while (!reader.at_end() && is_ignored(reader.peek()))
    reader.take();
}

std::int64_t saturating_push_digit(std::int64_t count, int digit) {
  const std::int64_t next = count * 10 + digit;
  return next > kCountLimit ? kCountLimit : next;
}

std::int64_t saturating_add(std::int64_t count, std::int64_t step) {
  const std::int64_t next = count + step;
  if (next > kCountLimit) return kCountLimit;
  if (next < -kCountLimit) return -kCountLimit;
  return next;
}

// The value of a hexadecimal or octal digit, or -1 for a character that is none in `base`.
int digit_value(unsigned char c, int base) {
  int value = -1;
  if (is_digit(c)) {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < base ? value : -1;
}

// What the reading found before the type mark.
struct Number {
  double value = 0;
  bool with_point_or_exponent = false;
};

// Applies the type mark that may follow the number; false for a type error.
bool accept_type_mark(Reader& reader, const Number& number) {
  skip_ignored(reader);
  const unsigned char mark = reader.peek();
  if (mark != '%' && mark != '&') return true;  // "#", "!" and anything else change nothing
  const bool is_short = mark == '%';
  if (number.with_point_or_exponent) return false;
  const auto smallest = static_cast<double>(is_short ? kSmallestShort : kSmallestLong);
  const auto largest = static_cast<double>(is_short ? kLargestShort : kLargestLong);
  return number.value >= smallest && number.value <= largest;
}

// "&H..." / "&O..." / "&...": the reader stands after the "&". No value when the digits need
// more than 32 bits.
std::optional<Number> read_based(Reader& reader) {
  int base = 8;
  const unsigned char letter = reader.peek();
  if (letter == 'H' || letter == 'h') {
    base = 16;
    reader.take();
  } else if (letter == 'O' || letter == 'o') {
    reader.take();
  }
  std::uint64_t digits = 0;
  bool too_long = false;
  for (int d = digit_value(reader.peek(), base); d >= 0; d = digit_value(reader.peek(), base)) {
    reader.take();
    if (too_long) continue;
    digits = digits * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    too_long = digits > 0xFFFF'FFFFULL;
  }
  if (too_long) return std::nullopt;
  Number number;
  if (digits < 0x1'0000ULL) {
    number.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(digits));
  } else {
    number.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(digits));
  }
  return number;
}

// The significant digits of a decimal number as they are read.
struct Mantissa {
  std::array<char, kReadDigits> digits{};
  int kept = 0;                  // significant digits kept, at most 18
  std::int64_t point_shift = 0;  // value = 0.d1d2d3... × 10^point_shift before the exponent
  bool any_digit = false;
};

void push_mantissa_digit(Mantissa& mantissa, unsigned char c, bool after_point) {
  mantissa.any_digit = true;
  if (mantissa.kept == 0 && c == '0') {
    // A leading zero: it only moves the point when it stands after it.
    if (after_point) mantissa.point_shift = saturating_add(mantissa.point_shift, -1);
    return;
  }
  if (mantissa.kept < kReadDigits)
    mantissa.digits[static_cast<std::size_t>(mantissa.kept++)] = static_cast<char>(c);
  if (!after_point) mantissa.point_shift = saturating_add(mantissa.point_shift, 1);
}

// The double nearest to 0.d1d2...dk × 10^exponent, or no value when it reaches the largest
// double. from_chars rounds correctly and, unlike strtod, ignores the locale's decimal point.
std::optional<double> nearest_double(const Mantissa& mantissa, std::int64_t exponent,
                                     bool negative) {
  const double sign = negative ? -1.0 : 1.0;
  if (mantissa.kept == 0) return sign * 0.0;
  const std::int64_t scientific = exponent - 1;  // d1.d2...dk × 10^scientific
  if (scientific > kExponentLimit) return std::nullopt;
  if (scientific < -kExponentLimit) return sign * 0.0;

  // "d.ddd...e-NNN": 18 digits, the point, "e", a sign and three digits; room for a terminator.
  std::array<char, kReadDigits + 7> canonical{};
  char* end = canonical.data();
  *end++ = mantissa.digits[0];
  *end++ = '.';
  for (int i = 1; i < mantissa.kept; ++i)
    *end++ = mantissa.digits[static_cast<std::size_t>(i)];
  *end++ = 'e';
  const auto exponent_text =
      std::to_chars(end, canonical.data() + canonical.size(), static_cast<int>(scientific));
  assert(exponent_text.ec == std::errc{});
  end = exponent_text.ptr;

  double magnitude = 0;
#if defined(__EMSCRIPTEN__)
  // The WebAssembly build's C++ library lacks from_chars for doubles; its C library (musl)
  // rounds correctly too and always reads a point, whatever the locale. Out of range below,
  // it gives the nearest double, 0 or subnormal.
  *end = '\0';
  errno = 0;
  magnitude = std::strtod(canonical.data(), nullptr);
  if (errno == ERANGE && scientific > 0) return std::nullopt;
#else
  const auto parsed = std::from_chars(canonical.data(), end, magnitude);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Out of range below is an underflow to 0, above an overflow.
    if (scientific > 0) return std::nullopt;
    magnitude = 0;
  }
#endif
  if (magnitude >= DBL_MAX) return std::nullopt;
  return sign * magnitude;
}

// A decimal number: sign, digits with at most one point, optional exponent; the reader stands
// at its first character, blanks already skipped. No value for an overflow.
std::optional<Number> read_decimal(Reader& reader) {
  Number number;
  bool negative = false;
  const unsigned char first = reader.peek();
  if (first == '+' || first == '-') {
    negative = first == '-';
    reader.take();
    skip_ignored(reader);
  }

  Mantissa mantissa;
  bool after_point = false;
  for (unsigned char c = reader.peek();; c = reader.peek()) {
    if (is_digit(c)) {
      push_mantissa_digit(mantissa, c, after_point);
    } else if (c == '.' && !after_point) {
      after_point = true;
      number.with_point_or_exponent = true;
    } else if (!is_ignored(c)) {  // also the end of the text, where peek() gives 0
      break;
    }
    reader.take();
  }

  std::int64_t exponent = 0;
  const unsigned char letter = reader.peek();
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    number.with_point_or_exponent = true;
    reader.take();
    skip_ignored(reader);
    bool exponent_negative = false;
    const unsigned char sign = reader.peek();
    if (sign == '+' || sign == '-') {
      exponent_negative = sign == '-';
      reader.take();
    }
    for (unsigned char c = reader.peek();; c = reader.peek()) {
      if (is_digit(c)) {
        exponent = saturating_push_digit(exponent, c - '0');
      } else if (!is_ignored(c)) {
        break;
      }
      reader.take();
    }
    if (exponent_negative) exponent = -exponent;
  }

  const std::optional<double> value =
      nearest_double(mantissa, saturating_add(mantissa.point_shift, exponent), negative);
  if (!value) return std::nullopt;
  number.value = *value;
  return number;
}

// Whether a decimal number starts here: a sign, a digit, or a point with a digit after it.
bool decimal_starts(Reader reader) {
  const unsigned char first = reader.peek();
  if (first == '+' || first == '-' || is_digit(first)) return true;
  if (first != '.') return false;
  reader.take();
  skip_ignored(reader);
  return is_digit(reader.peek());
}

}  // namespace

std::optional<double> text_to_number(std::string_view text) {
  Reader reader{text};
  while (!reader.at_end() &&
         (reader.peek() == ' ' || reader.peek() == '\t' || reader.peek() == '\n'))
    reader.take();

  std::optional<Number> number;
  if (reader.peek() == '&') {
    reader.take();
    number = read_based(reader);
  } else {
    skip_ignored(reader);
    if (!decimal_starts(reader)) return 0.0;
    number = read_decimal(reader);
  }
  if (!number || !accept_type_mark(reader, *number)) return std::nullopt;
  return number->value;
}

}  // namespace console
