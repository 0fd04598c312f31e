// The checks an entry passes, as the dialogue and the command line make them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dialogue/dialogue.hpp"

namespace {

using dialogue::EntryFault;

struct FaultCase {
  const char* label;
  std::string text;
  EntryFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.label;
}

// `count` pieces after `text` (built in place: GCC 12 warns falsely of -Wrestrict on a literal
// plus a string).
std::string times(const std::string& piece, int count, std::string text = "") {
  for (int i = 0; i < count; ++i)
    text += piece;
  return text;
}

class EntryCheck : public testing::TestWithParam<FaultCase> {};

TEST_P(EntryCheck, FindsTheFirstFault) {
  EXPECT_EQ(dialogue::entry_fault(GetParam().text), GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryCheck,
    testing::Values(
        FaultCase{"Two", "2", EntryFault::None},
        FaultCase{"LeadingZeros", "0002", EntryFault::None},
        FaultCase{"LongestEntry", times("9", 255), EntryFault::None},
        FaultCase{"Empty", "", EntryFault::ValueBelowMinimum},
        FaultCase{"One", "1", EntryFault::ValueBelowMinimum},
        FaultCase{"OneWithZeros", "0000001", EntryFault::ValueBelowMinimum},
        FaultCase{"Negative", "-7", EntryFault::ValueBelowMinimum},
        // The value comes first: 1a is worth 1.
        FaultCase{"OneAndALetter", "1a", EntryFault::ValueBelowMinimum},
        FaultCase{"Letter", "12a", EntryFault::NotDigits},
        FaultCase{"Point", "3.5", EntryFault::NotDigits},
        FaultCase{"Blank", "1 5", EntryFault::NotDigits},
        FaultCase{"Sign", "+7", EntryFault::NotDigits},
        // No value at all: the digit check refuses them.
        FaultCase{"Overflow", "1E400", EntryFault::NotDigits},
        FaultCase{"TypeError", "2.5%", EntryFault::NotDigits},
        FaultCase{"OneDigitTooMany", times("9", 256), EntryFault::TooLong},
        FaultCase{"ManyDigitsWorthOne", times("1", 1, times("0", 300)), EntryFault::TooLong},
        // Characters are counted, not bytes: 255 two-byte letters fit.
        FaultCase{"AccentedLetters", times("\xc3\xa9", 254, "2"), EntryFault::NotDigits},
        FaultCase{"AccentedLettersTooMany", times("\xc3\xa9", 255, "2"), EntryFault::TooLong}),
    [](const testing::TestParamInfo<FaultCase>& param_info) {
      return std::string(param_info.param.label);
    });

}  // namespace
