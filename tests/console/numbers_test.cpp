// Tests of the screen's numbers. The number text: the sign character, 16-digit rounding, fixed
// and "D" notation. The number reading: blanks inside decimal numbers, exponents, "&" bases,
// the 18-digit reading, underflow and overflow, type marks, and texts where no number starts.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/numbers.hpp"
#include "support/printable_text.hpp"

// ---- number text ----------------------------------------------------------------------------

namespace {

struct TextCase {
  double value;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << std::hexfloat << c.value << " -> \"" << c.text << '"';
}

class NumberTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTable, WritesTheText) {
  EXPECT_EQ(console::number_to_text(GetParam().value), GetParam().text);
}

// The values of the screen's own table, then the edges of each notation.
INSTANTIATE_TEST_SUITE_P(ScreenTable, NumberTextTable,
                         ::testing::Values(TextCase{0, " 0"}, TextCase{5, " 5"},
                                           TextCase{15, " 15"}, TextCase{1234567, " 1234567"},
                                           TextCase{0.71875, " .71875"},
                                           TextCase{1.2109375, " 1.2109375"}, TextCase{-0.5, "-.5"},
                                           TextCase{1.0 / 3.0, " .3333333333333333"},
                                           TextCase{1e15, " 1000000000000000"},
                                           TextCase{1e16, " 1D+16"}, TextCase{1.5e-16, " 1.5D-16"},
                                           TextCase{1.5e-100, " 1.5D-100"}));

INSTANTIATE_TEST_SUITE_P(
    FixedNotation, NumberTextTable,
    ::testing::Values(TextCase{-0.0, " 0"}, TextCase{9999999, " 9999999"}, TextCase{0.05, " .05"},
                      TextCase{0.1, " .1"}, TextCase{100, " 100"}, TextCase{1e10, " 10000000000"},
                      TextCase{-123.456, "-123.456"}, TextCase{-7, "-7"},
                      TextCase{0.000123, " .000123"}, TextCase{-1e-5, "-.00001"},
                      // E = -16 with one digit is still fixed: 15 zeros after the point
                      TextCase{1e-16, " .0000000000000001"},
                      // binary fractions, as differences of clock readings give them
                      TextCase{0.0078125, " .0078125"}, TextCase{86399.9921875, " 86399.9921875"},
                      TextCase{43200.01171875, " 43200.01171875"},
                      TextCase{9007199254740992.0 / 8, " 1125899906842624"}));

INSTANTIATE_TEST_SUITE_P(
    RoundingAtTheSixteenthDigit, NumberTextTable,
    ::testing::Values(
        // 0.30000000000000004: the 17th digit is dropped, then the trailing zeros
        TextCase{0.1 + 0.2, " .3"}, TextCase{5.0 / 9.0, " .5555555555555556"},
        TextCase{-5.0 / 9.0, "-.5555555555555556"}, TextCase{2.0 / 3.0, " .6666666666666666"},
        // a time just after midnight: 4.46 s as the float nearest, 4.46000003814697265625
        TextCase{static_cast<double>(4.46F), " 4.460000038146973"},
        TextCase{1000000000000000.625, " 1000000000000001"},
        TextCase{1234567890123456.75, " 1234567890123457"},
        // 16 nines round up to a 17th digit's worth: exponent notation
        TextCase{9999999999999999.0, " 1D+16"},
        TextCase{12345678901234567.0, " 1.234567890123457D+16"},
        TextCase{0.99999999999999999, " 1"},
        TextCase{1.0 - 1.0 / 1024 / 1024 / 1024, " .9999999990686774"}));

INSTANTIATE_TEST_SUITE_P(ExponentNotation, NumberTextTable,
                         ::testing::Values(TextCase{1e-17, " 1D-17"}, TextCase{-1e16, "-1D+16"},
                                           TextCase{1.25e20, " 1.25D+20"}, TextCase{1e21, " 1D+21"},
                                           TextCase{1e99, " 1D+99"}, TextCase{1e100, " 1D+100"},
                                           TextCase{-2.5e-100, "-2.5D-100"},
                                           // 16 digits with E = -20: small exponents get two digits
                                           TextCase{1.234567890123456e-5, " 1.234567890123456D-05"},
                                           TextCase{DBL_MAX, " 1.797693134862316D+308"},
                                           TextCase{-DBL_MAX, "-1.797693134862316D+308"},
                                           TextCase{DBL_MIN, " 2.225073858507201D-308"},
                                           TextCase{std::numeric_limits<double>::denorm_min(),
                                                    " 4.940656458412465D-324"}));

// Never produced by the program; the text keeps the sign character and names the value.
INSTANTIATE_TEST_SUITE_P(
    NotNumbers, NumberTextTable,
    ::testing::Values(TextCase{std::numeric_limits<double>::infinity(), " Inf"},
                      TextCase{-std::numeric_limits<double>::infinity(), "-Inf"},
                      TextCase{std::numeric_limits<double>::quiet_NaN(), " NaN"}));

}  // namespace

// ---- number reading -------------------------------------------------------------------------

namespace {

using console::text_to_number;

// A text with a long run of one character: `head`, `count` times `repeated`, `tail`. (Built in
// a function: GCC 12 warns wrongly of an overlapping copy for "x" + std::string(...) inside
// the instantiation macros, -Wrestrict.)
std::string with_run(std::string_view head, std::size_t count, char repeated,
                     std::string_view tail = {}) {
  std::string text(head);
  text.append(count, repeated);
  text += tail;
  return text;
}

struct ReadCase {
  std::string text;
  double value;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  // The shortest digits that give the value back, so that no case looks like another.
  std::array<char, 32> digits{};
  auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), c.value).ptr;
  *os << test_support::printable_text(c.text) << " -> " << std::string_view(digits.data(), end);
}

class ReadsValue : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsValue, GivesTheValue) {
  const std::optional<double> value = text_to_number(GetParam().text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, GetParam().value);
  EXPECT_EQ(std::signbit(*value), std::signbit(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, ReadsValue,
    ::testing::Values(
        ReadCase{"  0012", 12}, ReadCase{"12abc", 12}, ReadCase{"1 2", 12}, ReadCase{"1.5E2", 150},
        ReadCase{"1d2", 100}, ReadCase{"1e2", 100}, ReadCase{"1D2", 100}, ReadCase{"1E-2", 0.01},
        ReadCase{"1e+2", 100}, ReadCase{"+7", 7}, ReadCase{"- 7", -7}, ReadCase{".5", 0.5},
        ReadCase{"5.", 5}, ReadCase{"-.5", -0.5}, ReadCase{". 5", 0.5}, ReadCase{"\t\n 5", 5},
        ReadCase{"1\t2\r3\n4", 1234}, ReadCase{"1 . 5 E + 2", 150}, ReadCase{"- 1 5 d - 1", -1.5},
        // a second point ends the number
        ReadCase{"1.2.3", 1.2},
        // an exponent letter without digits counts as exponent 0
        ReadCase{"12E", 12}, ReadCase{"12E+", 12}, ReadCase{"12d-x", 12}, ReadCase{"3E2E1", 300},
        ReadCase{"1+2", 1}, ReadCase{"7-", 7},
        // a group of seven digits as the chunk splitting reads it
        ReadCase{"0000001", 1}, ReadCase{"9999999", 9999999}, ReadCase{"0.000123e3", 0.123}));

// Digit strings of up to 15 digits are exact; leading zeros are no significant digits.
INSTANTIATE_TEST_SUITE_P(
    ExactDigitStrings, ReadsValue,
    ::testing::Values(ReadCase{"999999999999999", 999999999999999.0},
                      ReadCase{"123456789012345", 123456789012345.0},
                      ReadCase{"100000000000001", 100000000000001.0},
                      ReadCase{"000000000000000000000000000000000000000123", 123},
                      ReadCase{"000000000000000000000000999999999999999", 999999999999999.0},
                      ReadCase{"0", 0}, ReadCase{"0000000", 0}));

// Only the first 18 significant digits count; the rest only move the point. 2^60 + 128 lies
// half-way between two doubles: 1152921504606847109 lies above it, but its first 18 digits
// (...710, times 10) lie below it.
INSTANTIATE_TEST_SUITE_P(EighteenDigits, ReadsValue,
                         ::testing::Values(ReadCase{"1152921504606847109", 0x1p60},
                                           ReadCase{"1152921504606847110", 0x1p60 + 256},
                                           ReadCase{"1152921504606847109999999E-6", 0x1p60},
                                           ReadCase{"000.0001152921504606847109E22", 0x1p60},
                                           ReadCase{"11529215046068471 09", 0x1p60},
                                           ReadCase{"123456789012345678", 123456789012345678.0},
                                           ReadCase{with_run("1", 400, '0', "E-400"), 1},
                                           ReadCase{with_run(".", 300, '0', "1"), 1e-301},
                                           ReadCase{std::string(255, '9'), 1e255}));

// A value too small for a double becomes the nearest double, maybe 0, with its sign.
INSTANTIATE_TEST_SUITE_P(
    Underflow, ReadsValue,
    ::testing::Values(ReadCase{"1E-400", 0}, ReadCase{"-1E-400", -0.0}, ReadCase{"2E-324", 0},
                      ReadCase{"3E-324", std::numeric_limits<double>::denorm_min()},
                      ReadCase{"1.5E-320", 1.5e-320}, ReadCase{"2.2250738585072014E-308", DBL_MIN},
                      ReadCase{"1E-99999999999999999999999999", 0},
                      ReadCase{with_run(".", 400, '0', "1"), 0},
                      // zero digits stay 0 whatever the exponent
                      ReadCase{"0E999999", 0}, ReadCase{"0.000E99999999999999999999", 0},
                      ReadCase{"-0.0E5", -0.0}));

INSTANTIATE_TEST_SUITE_P(LargeButNoOverflow, ReadsValue,
                         ::testing::Values(ReadCase{"1E308", 1e308}, ReadCase{"-1D308", -1e308},
                                           ReadCase{"1.797693134862315E308",
                                                    1.797693134862315E308}));

INSTANTIATE_TEST_SUITE_P(
    OtherBases, ReadsValue,
    ::testing::Values(ReadCase{"&H1F", 31}, ReadCase{"&h1f", 31}, ReadCase{"&HFFFF", -1},
                      ReadCase{"&H10", 16}, ReadCase{"&O17", 15}, ReadCase{"&o17", 15},
                      ReadCase{"&17", 15}, ReadCase{"  &H1F", 31}, ReadCase{"&H7FFF", 32767},
                      ReadCase{"&H8000", -32768}, ReadCase{"&177777", -1},
                      // above 65535: the signed 32-bit reading
                      ReadCase{"&H10000", 65536}, ReadCase{"&HFFFFFFFF", -1},
                      ReadCase{"&H7FFFFFFF", 2147483647}, ReadCase{"&H80000000", -2147483648.0},
                      ReadCase{"&37777777777", -1}, ReadCase{"&H00000000000000000001", 1},
                      // the reading stops at the first character that is no digit of the base
                      ReadCase{"&H1G", 1}, ReadCase{"&O78", 7}, ReadCase{"&19", 1},
                      ReadCase{"&H1 F", 1},
                      // no digits, or a blank after the "&": no number
                      ReadCase{"&", 0}, ReadCase{"&H", 0}, ReadCase{"&O", 0}, ReadCase{"&8", 0},
                      ReadCase{"& H10", 0}, ReadCase{"&X1", 0}));

INSTANTIATE_TEST_SUITE_P(
    TypeMarksAccepted, ReadsValue,
    ::testing::Values(ReadCase{"2%", 2}, ReadCase{"2 %", 2}, ReadCase{"2#", 2},
                      ReadCase{"2.5#", 2.5}, ReadCase{"2.5!", 2.5}, ReadCase{"1E2#", 100},
                      ReadCase{"32767%", 32767}, ReadCase{"-32768%", -32768}, ReadCase{"2&", 2},
                      ReadCase{"2147483647&", 2147483647}, ReadCase{"-2147483648&", -2147483648.0},
                      ReadCase{"&HFFFF%", -1}, ReadCase{"&HFFFFFFFF%", -1}, ReadCase{"&H1F&", 31},
                      ReadCase{"&H7FFFFFFF&", 2147483647}, ReadCase{"-%", -0.0},
                      // a mark only counts right after the number
                      ReadCase{"2x%", 2}, ReadCase{"2.5,%", 2.5}));

// No number starts: 0; a lone "-" is negative zero.
INSTANTIATE_TEST_SUITE_P(NoNumber, ReadsValue,
                         ::testing::Values(ReadCase{"", 0}, ReadCase{"   ", 0}, ReadCase{"abc", 0},
                                           ReadCase{".", 0}, ReadCase{"E5", 0}, ReadCase{"e5%", 0},
                                           ReadCase{"%", 0}, ReadCase{". x", 0}, ReadCase{".%", 0},
                                           ReadCase{"-", -0.0}, ReadCase{"- ", -0.0},
                                           ReadCase{"-abc", -0.0}, ReadCase{"-.", -0.0},
                                           ReadCase{"+", 0}, ReadCase{"\xC3\xA9", 0},
                                           ReadCase{"\xFF"
                                                    "12",
                                                    0},
                                           ReadCase{"12\xFF"
                                                    "3",
                                                    12},
                                           ReadCase{std::string("1\0"
                                                                "2",
                                                                3),
                                                    1}));

struct UnreadableCase {
  std::string text;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
  *os << test_support::printable_text(c.text);
}

std::vector<UnreadableCase> unreadable(std::initializer_list<std::string> texts) {
  std::vector<UnreadableCase> cases;
  for (const std::string& text : texts)
    cases.push_back({text});
  return cases;
}

class FailsToRead : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(FailsToRead, GivesNoValue) {
  EXPECT_FALSE(text_to_number(GetParam().text).has_value())
      << test_support::printable_text(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    TypeErrors, FailsToRead,
    ::testing::ValuesIn(unreadable({"2.5%", "1.0%", "1E2%", "40000%", "2.5&", "2.5 %", "1E&",
                                    "12E%", "32768%", "-32769%", "2147483648&", "-2147483649&",
                                    "1.&", "-.5%", "&H10000%", "&H7FFFFFFF%"})));

// Magnitudes reaching the largest double, also through huge exponent digit strings or many
// digits before the point; and "&" digits needing more than 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Overflows, FailsToRead,
    ::testing::ValuesIn(unreadable({"1E400", "9D999", "-1E400", "1.8E308", "1.7976931348623157E308",
                                    "1E99999999999999999999999999", with_run("1", 400, '0'),
                                    with_run("1", 300, '0', "E9"), "1E400#", "&H100000000",
                                    "&HFFFFFFFFFFFFFFFFFFFF", "&40000000000"})));

// Every text of one or two bytes reads without fault, to a finite value or to none.
TEST(NumberReading, AnyShortTextReadsToAFiniteValueOrNone) {
  for (int first = 0; first < 256; ++first) {
    for (int second = -1; second < 256; ++second) {
      std::string text(1, static_cast<char>(first));
      if (second >= 0) text += static_cast<char>(second);
      const std::optional<double> value = text_to_number(text);
      if (value) {
        ASSERT_TRUE(std::isfinite(*value)) << first << ' ' << second;
      }
    }
  }
}

}  // namespace
