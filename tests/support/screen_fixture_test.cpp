// The fixture format itself: what the parser refuses, and which differences the comparison
// reports or, for '.' cells, leaves alone.
#include "support/screen_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using test_support::ShownCell;

// A fixture whose first line reads "ab" in colour 12, the rest blank and not compared.
std::string fixture(const std::string& first_row, const std::string& first_map,
                    const std::string& cursor = "cursor: 1 3 hidden") {
  const std::string blank_row = "|" + std::string(80, ' ') + "|\n";
  const std::string any_row = "|" + std::string(80, '.') + "|\n";
  std::string text = "# a comment\n" + first_row + "\n";
  for (int i = 1; i < 25; ++i)
    text += blank_row;
  text += "\n" + first_map + "\n";
  for (int i = 1; i < 25; ++i)
    text += any_row;
  return text + cursor + "\n";
}

const std::string kRow = "|ab" + std::string(78, ' ') + "|";
const std::string kMap = "|cc" + std::string(78, '.') + "|";

// The screen the fixture above describes, with one cell changed when asked.
struct FakeScreen {
  int line = 0;
  int column = 0;
  ShownCell changed;

  ShownCell operator()(int l, int c) const {
    if (l == line && c == column) return changed;
    if (l == 1 && c == 1) return {U'a', 12};
    if (l == 1 && c == 2) return {U'b', 12};
    return {U' ', 3};  // blanks of any colour
  }
};

TEST(ScreenFixture, MatchingScreenGivesNoReport) {
  const auto expected = test_support::parse_expected_screen(fixture(kRow, kMap));
  EXPECT_EQ(test_support::compare_screen(expected, FakeScreen{}, {1, 3, false}), "");
}

TEST(ScreenFixture, ReportsEachDifferenceWithItsCell) {
  const auto expected = test_support::parse_expected_screen(fixture(kRow, kMap));
  struct Case {
    FakeScreen screen;
    test_support::ShownCursor cursor;
    const char* reported = nullptr;
  };
  for (const Case& c : {
           Case{{1, 2, {U'b', 10}}, {1, 3, false}, "line 1, column 2: expected 'b' in colour 12"},
           Case{{1, 1, {U'x', 12}}, {1, 3, false}, "line 1, column 1: expected 'a'"},
           Case{{25, 80, {U'z', 3}}, {1, 3, false}, "line 25, column 80: expected ' ', shown 'z'"},
           Case{{}, {1, 3, true}, "cursor: expected 1 3 hidden, shown 1 3 visible"},
       }) {
    const std::string report = test_support::compare_screen(expected, c.screen, c.cursor);
    EXPECT_NE(report.find(c.reported), std::string::npos) << report;
  }
}

TEST(ScreenFixture, ComparesTheColourOfWrittenBlanks) {
  const std::string row = "|a " + std::string(78, ' ') + "|";
  const std::string map = "|cc" + std::string(78, '.') + "|";
  const auto expected = test_support::parse_expected_screen(fixture(row, map));
  // Column 2 shows a blank in colour 3, where the map asks for 12.
  const FakeScreen screen{1, 2, {U' ', 3}};
  EXPECT_NE(test_support::compare_screen(expected, screen, {1, 3, false})
                .find("line 1, column 2: expected ' ' in colour 12, shown ' ' in colour 3"),
            std::string::npos);
}

TEST(ScreenFixture, RefusesMalformedFixtures) {
  const std::string short_row = "|ab" + std::string(77, ' ') + "|";
  const std::string dot_on_letter = "|c." + std::string(78, '.') + "|";
  const std::string bad_digit = "|cg" + std::string(78, '.') + "|";
  for (const std::string& text : {
           fixture(short_row, kMap),
           fixture(kRow, dot_on_letter),
           fixture(kRow, bad_digit),
           fixture(kRow, kMap, "cursor: 1 82 hidden"),
           fixture(kRow, kMap, "cursor: 1 3 shown"),
           fixture(kRow, kMap, ""),
       }) {
    EXPECT_THROW(test_support::parse_expected_screen(text), std::runtime_error);
  }
}

TEST(ScreenFixture, ReadsUtf8Rows) {
  const std::string row = "|\xC3\xA9" + std::string(79, ' ') + "|";
  const std::string map = "|c" + std::string(79, '.') + "|";
  const auto expected = test_support::parse_expected_screen(fixture(row, map));
  EXPECT_EQ(expected.text[0][0], U'\u00e9');
}

TEST(ScreenFixture, FormatsAScreenThatParsesBackToItself) {
  const FakeScreen screen{3, 80, {U'\u00e9', 15}};
  const std::string text = test_support::format_screen(screen, {3, 81, true});
  const auto parsed = test_support::parse_expected_screen(text);
  EXPECT_EQ(test_support::compare_screen(parsed, screen, {3, 81, true}), "");
  EXPECT_EQ(parsed.colours[2][79], 'f');
  EXPECT_EQ(parsed.colours[0][5], '.');
}

// A rewritten fixture keeps the comments and the hand-checked marks of every line whose text
// stayed (here the blank after "ab", marked in its colour), and gives a changed line the shown
// colours, a blank inside a text of one colour included and trailing blanks left open.
TEST(ScreenFixture, RewrittenFixtureKeepsTheMarksOfUnchangedLines) {
  const std::string old = fixture(kRow, "|ccc" + std::string(77, '.') + "|", "cursor: 1 4 hidden");
  const auto shown = [](int line, int column) {
    if (line == 1 && column == 3) return ShownCell{U' ', 12};
    if (line == 2 && column <= 3) return ShownCell{U"x y"[column - 1], 14};
    return FakeScreen{}(line, column);
  };
  const std::string rewritten = test_support::rewritten_fixture(old, shown, {2, 4, true});
  EXPECT_EQ(rewritten.rfind("# a comment\n|ab ", 0), 0U) << rewritten;
  const auto parsed = test_support::parse_expected_screen(rewritten);
  EXPECT_EQ(test_support::compare_screen(parsed, shown, {2, 4, true}), "");
  EXPECT_EQ(parsed.colours[0].substr(0, 4), "ccc.");
  EXPECT_EQ(parsed.colours[1].substr(0, 4), "eee.");
  EXPECT_EQ(parsed.colours[2].substr(0, 4), "....");
  EXPECT_EQ(parsed.cursor_line, 2);
  EXPECT_TRUE(parsed.cursor_visible);
}

}  // namespace
