// Tests of the line renderer: which cells a line's text takes, the colour sequences of each
// colour mode, and the character sets.
#include "devices/line_renderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace devices {
namespace {

// A run of characters in one foreground colour.
struct Run {
  std::u32string text;
  std::uint8_t foreground = console::kStartColour;
};

console::ScreenLine line_of(const std::vector<Run>& runs) {
  console::ScreenLine line{};
  std::size_t column = 0;
  for (const Run& run : runs) {
    for (const char32_t c : run.text) {
      line[column].character = c;
      line[column].foreground = run.foreground;
      ++column;
    }
  }
  return line;
}

std::string rendered(const console::ScreenLine& line, LineStyle style) {
  std::array<char, kRenderedLineLimit> out{};
  return {out.data(), render_line(line, style, out)};
}

struct RenderCase {
  const char* label;
  std::vector<Run> runs;
  LineStyle style;
  std::string bytes;
};

void PrintTo(const RenderCase& c, std::ostream* os) {
  *os << c.label;
}

class RenderLine : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderLine, WritesTheCellsUpToTheLastCharacterOrTheFill) {
  EXPECT_EQ(rendered(line_of(GetParam().runs), GetParam().style), GetParam().bytes);
}

constexpr LineStyle kPlain{LineColours::None, LineCharset::Utf8};
constexpr LineStyle kSixteen{LineColours::Sixteen, LineCharset::Utf8};
constexpr LineStyle kEight{LineColours::Eight, LineCharset::Utf8};
constexpr LineStyle kSixteenFilled{LineColours::Sixteen, LineCharset::Utf8, 80};

INSTANTIATE_TEST_SUITE_P(
    Lines, RenderLine,
    ::testing::Values(
        RenderCase{"BlankLineIsEmpty", {}, kPlain, ""},
        RenderCase{"BlankLineHasNoColours", {}, kSixteen, ""},
        RenderCase{"TrailingBlanksDropped", {{U"  ab  c   "}}, kPlain, "  ab  c"},
        RenderCase{"FullLine", {{std::u32string(80, U'-')}}, kPlain, std::string(80, '-')},
        RenderCase{"Utf8", {{U"\u00e9\u20ac!"}}, kPlain, "\xc3\xa9\xe2\x82\xac!"},
        // 12 light red is red's base (1) bright; 10 light green; 1 blue is SGR 34.
        RenderCase{"SixteenBrightIsNinety", {{U"x", 12}}, kSixteen, "\033[0;91;40mx\033[0m"},
        RenderCase{
            "SixteenDark", {{U"b", 1}, {U"g", 2}}, kSixteen, "\033[0;34;40mb\033[0;32;40mg\033[0m"},
        RenderCase{"EightBrightIsBold",
                   {{U"p", 14}, {U"w", 7}},
                   kEight,
                   "\033[0;1;33;40mp\033[0;37;40mw\033[0m"},
        // A colour is written where it changes, blanks inside the line included.
        RenderCase{"OneChangePerRun",
                   {{U"ab ", 11}, {U"cd", 15}},
                   kSixteen,
                   "\033[0;96;40mab \033[0;97;40mcd\033[0m"},
        RenderCase{"PlainIgnoresColours", {{U"ab", 11}, {U"cd", 15}}, kPlain, "abcd"},
        // Filled, the background runs under the whole line, blank cells included, as far as
        // asked (a terminal's main screen); the plain text is never filled.
        RenderCase{"FilledBlankLine",
                   {},
                   kSixteenFilled,
                   "\033[0;37;40m" + std::string(80, ' ') + "\033[0m"},
        RenderCase{"FilledAfterTheText",
                   {{U"ab", 11}},
                   kSixteenFilled,
                   "\033[0;96;40mab\033[0;37;40m" + std::string(78, ' ') + "\033[0m"},
        RenderCase{"FilledToTheColumnAsked",
                   {{U"ab", 11}},
                   {LineColours::Eight, LineCharset::Utf8, 79},
                   "\033[0;1;36;40mab\033[0;37;40m" + std::string(77, ' ') + "\033[0m"},
        RenderCase{"PlainIsNeverFilled",
                   {{U"ab  ", 11}},
                   {LineColours::None, LineCharset::Utf8, 80},
                   "ab"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The tests run in the C locale, which shows only ASCII: the terminal's charset writes "?" for
// the rest, as ncurses draws it.
TEST(RenderLineCharset, LocaleWritesWhatItCannotShowAsQuestionMarks) {
  EXPECT_EQ(rendered(line_of({{U"a\u00e9b"}}), {LineColours::None, LineCharset::Locale}), "a?b");
  EXPECT_EQ(rendered(line_of({{U"a\u00e9b"}}), kPlain),
            "a\xc3\xa9"
            "b");
}

// A stretch of a line, as a terminal that gets only the changed cells takes it: its colours
// before its first cell whatever came before, its blanks written, no reset after it.
TEST(RenderCells, WritesTheStretchWithItsColoursAndBlanks) {
  const console::ScreenLine line = line_of({{U"ab", 11}, {U"c ", 15}});
  std::array<char, kRenderedLineLimit> out{};
  EXPECT_EQ(std::string(out.data(), render_cells(line, kSixteen, 1, 4, out)),
            "\033[0;96;40mb\033[0;97;40mc ");
  EXPECT_EQ(render_cells(line, kSixteen, 3, 3, out), 0U);
  EXPECT_EQ(text_end(line), 3);
  EXPECT_EQ(text_end(console::ScreenLine{}), 0);
}

// The longest line fits the limit: every cell a colour change and a four-byte character.
TEST(RenderLineLimit, LongestLineFits) {
  console::ScreenLine line{};
  for (std::size_t column = 0; column < line.size(); ++column) {
    line[column].character = U'\U0001D11E';
    line[column].foreground = column % 2 == 0 ? 15 : 7;
  }
  const std::string bytes = rendered(line, kEight);
  EXPECT_LE(bytes.size(), kRenderedLineLimit);
  EXPECT_EQ(bytes.size(), std::size_t{40} * std::string("\033[0;1;37;40m").size() +
                              std::size_t{40} * std::string("\033[0;37;40m").size() +
                              std::size_t{80 * 4 + 4});
}

}  // namespace
}  // namespace devices
