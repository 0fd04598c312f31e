// Fuzz target: the reading of numbers from texts on arbitrary bytes. Besides finding crashes it
// checks every decimal text against an independent reading (strtod on the first 18 significant
// digits), digit-only texts of up to 15 digits against their exact integer value, "&H"/"&O"
// texts against a plain conversion, and that a reading fails only for an overflow or a type
// error.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/numbers.hpp"

namespace {

constexpr std::size_t kReadDigits = 18;
constexpr int kOverflowDigits = 309;  // 10^308 is the last power of ten below the largest double

[[noreturn]] void fail(std::string_view text, const char* what) {
  std::fprintf(stderr, "text_to_number(\"");
  for (const char c : text)
    std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\"): %s\n", what);
  std::abort();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ignored(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_letter(char c, const char* letters) {
  for (; *letters != 0; ++letters)
    if (c == *letters) return true;
  return false;
}

// The expected reading of a decimal text, or nothing when this oracle does not decide it.
struct Expected {
  bool decided = false;
  std::optional<double> value;
};

// The decimal form: sign, digits with one point, exponent, type mark; blanks are ignored
// anywhere in it, so they are dropped first.
Expected expect_decimal(std::string_view text) {
  std::string s;
  for (const char c : text)
    if (!is_ignored(c)) s += c;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
  std::string integer_part;
  std::string fraction_part;
  bool point = false;
  while (is_digit(at(i)))
    integer_part += s[i++];
  if (at(i) == '.') {
    point = true;
    ++i;
    while (is_digit(at(i)))
      fraction_part += s[i++];
  }
  if (integer_part.empty() && fraction_part.empty()) return {};  // a lone sign or point
  bool exponent_letter = false;
  long long exponent = 0;
  if (is_letter(at(i), "EeDd")) {
    exponent_letter = true;
    ++i;
    bool exponent_negative = false;
    if (at(i) == '+' || at(i) == '-') exponent_negative = at(i++) == '-';
    while (is_digit(at(i))) {
      exponent = std::min(exponent * 10 + (s[i++] - '0'), 2'000'000'000LL);
    }
    if (exponent_negative) exponent = -exponent;
  }
  const char mark = at(i);

  const std::string all = integer_part + fraction_part;
  const std::size_t lead = std::min(all.find_first_not_of('0'), all.size());
  const std::string significant = all.substr(lead);
  double magnitude = 0;
  if (!significant.empty()) {
    const long long shift =
        static_cast<long long>(integer_part.size()) - static_cast<long long>(lead) + exponent;
    const std::string kept = significant.substr(0, kReadDigits);
    const std::string canonical = "0." + kept + "e" + std::to_string(shift);
    magnitude = std::strtod(canonical.c_str(), nullptr);
    if (magnitude >= DBL_MAX) return {true, std::nullopt};  // an overflow
  }
  const double value = negative ? -magnitude : magnitude;
  const bool point_or_exponent = point || exponent_letter;
  if (mark == '%' && (point_or_exponent || value < -32768 || value > 32767))
    return {true, std::nullopt};
  if (mark == '&' && (point_or_exponent || value < -2147483648.0 || value > 2147483647.0))
    return {true, std::nullopt};
  return {true, value};
}

// "&H..." / "&O..." / "&...": `text` starts after the "&".
Expected expect_based(std::string_view text) {
  int base = 8;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == 'H' || text[0] == 'h')) {
    base = 16;
    i = 1;
  } else if (!text.empty() && (text[0] == 'O' || text[0] == 'o')) {
    i = 1;
  }
  std::uint64_t digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d = -1;
    if (is_digit(c)) d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0 || d >= base) break;
    digits = digits * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (digits > 0xFFFF'FFFFULL) return {};  // beyond 32 bits: the program's own choice
  }
  const double value = digits < 0x1'0000ULL
                           ? static_cast<double>(static_cast<std::int16_t>(digits))
                           : static_cast<double>(static_cast<std::int32_t>(digits));
  // A type mark after the digits may still refuse it; leave those to the general check.
  if (i < text.size() && (text[i] == '%' || text[i] == '&' || is_ignored(text[i]))) return {};
  return {true, value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<double> value = console::text_to_number(text);

  // A value is a finite double; a failure needs an exponent, a type mark or a huge number.
  if (value && !std::isfinite(*value)) fail(text, "value not finite");
  if (!value) {
    std::size_t digits = 0;
    bool marked = false;
    for (const char c : text) {
      digits += is_digit(c) ? 1 : 0;
      marked = marked || is_letter(c, "EeDd%&");
    }
    if (!marked && digits < kOverflowDigits) fail(text, "failed without exponent or type mark");
  }

  // Digits only: always a value below the overflow, exact up to 15 significant digits.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    const std::size_t lead = std::min(text.find_first_not_of('0'), text.size());
    const std::size_t significant = text.size() - lead;
    if (significant < kOverflowDigits && !value) fail(text, "digits without a value");
    if (significant <= 15 && *value != static_cast<double>(std::strtoull(
                                           std::string(text.substr(lead)).c_str(), nullptr, 10)))
      fail(text, "digits not read exactly");
  }

  // The text's own form, after the blanks the reading skips at its start.
  const std::size_t start = std::min(text.find_first_not_of(" \t\n"), text.size());
  Expected expected;
  if (start < text.size() && text[start] == '&') {
    expected = expect_based(text.substr(start + 1));
  } else {
    std::string rest;
    for (const char c : text.substr(start))
      if (!is_ignored(c)) rest += c;
    const bool starts_decimal =
        !rest.empty() && (is_digit(rest[0]) || rest[0] == '+' || rest[0] == '-' || rest[0] == '.');
    if (!starts_decimal) {
      expected = {true, 0.0};  // no number starts: 0
    } else {
      expected = expect_decimal(text.substr(start));
    }
  }
  if (expected.decided) {
    if (expected.value.has_value() != value.has_value())
      fail(text, value ? "read a value where it should fail" : "failed where it should read");
    if (value && *value != *expected.value) fail(text, "value differs from strtod");
  }
  return 0;
}
