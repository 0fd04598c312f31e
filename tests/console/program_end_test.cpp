// The program's messages on standard error: what a text from outside shows as in them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

#include "console/characters.hpp"
#include "console/program_end.hpp"

namespace {

std::string utf8(std::initializer_list<char32_t> characters) {
  std::string text;
  for (const char32_t c : characters)
    console::append_utf8(text, c);
  return text;
}

struct ShownCase {
  const char* label;
  std::string text;
  std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.label;
}

class ShownText : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, HidesWhatCouldActOnTheTerminal) {
  EXPECT_EQ(console::messages::shown(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownText,
    testing::Values(
        ShownCase{"Plain", "avx512", "avx512"},
        ShownCase{"AccentedLetters", "perch\xc3\xa9 pi\xc3\xb9", "perch\xc3\xa9 pi\xc3\xb9"},
        ShownCase{"NoBreakSpace",
                  "1\xc2\xa0"
                  "2",
                  "1\xc2\xa0"
                  "2"},
        ShownCase{"FourByteCharacter", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        ShownCase{"Escape", "\x1b]0;title\x07", "?]0;title?"}, ShownCase{"Delete", "a\x7f", "a?"},
        ShownCase{"C1AsUtf8",
                  "5\xc2\x9b"
                  "2J",
                  "5?2J"},
        ShownCase{"NextLineAsUtf8",
                  "a\xc2\x85"
                  "b",
                  "a?b"},
        ShownCase{"RawC1Bytes",
                  "\x9b"
                  "2J\x80\x9f",
                  "?2J??"},
        // A byte from 0xA0 up that is not UTF-8 is a printable Latin-1 letter there.
        ShownCase{"Latin1Letter", "caff\xe9", "caff\xe9"},
        // Made from their code points: as literals the bidirectional ones would reorder this file
        // on the screen.
        ShownCase{"RightToLeftOverride", utf8({0x202E}) + "abc", "?abc"},
        ShownCase{"LeftToRightEmbedding", utf8({0x202A, 'a', 0x202C}), "?a?"},
        ShownCase{"Isolates", utf8({0x2066, 'a', 0x2069}), "?a?"},
        ShownCase{"Marks", utf8({0x200E, 0x200F, 0x061C}), "???"},
        // A sequence cut short: its first byte alone, then the C1 byte after it.
        ShownCase{"CutShort", "\xe2\x80", "\xe2?"},
        // An overlong form of a C1 control is no character: the stray bytes as they are.
        ShownCase{"OverlongC1", "\xc1\x9b", "\xc1?"},
        ShownCase{"Surrogate", "\xed\xa0\x80", "\xed\xa0?"}),
    [](const testing::TestParamInfo<ShownCase>& param_info) {
      return std::string(param_info.param.label);
    });

}  // namespace
