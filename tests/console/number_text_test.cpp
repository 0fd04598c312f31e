// Tests of the number text: the sign character, 16-digit rounding, fixed and "D" notation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "console/number_text.hpp"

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
