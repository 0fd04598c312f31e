// Tests of the small-window notice: it names both sizes where there is room, and always fits.
#include "devices/small_window_notice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devices {
namespace {

// One window size and the exact lines expected for it, top to bottom. Rows come first here, while
// the notice and the test names put columns first: {20, 60} is reported as 60x20.
struct NoticeCase {
  int rows;
  int columns;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoticeCase.
void PrintTo(const NoticeCase& c, std::ostream* os) {
  *os << c.columns << "x" << c.rows;
}

class SmallWindowNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(SmallWindowNotice, TakesTheFullestWordingThatFits) {
  EXPECT_EQ(small_window_notice(GetParam().rows, GetParam().columns), GetParam().lines);
}

// The first line of the full wording is 24 characters, so 24x3 is the tightest fit for all three.
// With two rows that line goes; at 20 columns the 21-character "servono almeno 80x24," gives way
// to a shorter form. A zero dimension expects no lines.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallWindowNotice,
    ::testing::Values(
        NoticeCase{20, 60, {"finestra troppo piccola:", "servono almeno 80x24,", "ora 60x20"}},
        NoticeCase{23, 80, {"finestra troppo piccola:", "servono almeno 80x24,", "ora 80x23"}},
        NoticeCase{10, 40, {"finestra troppo piccola:", "servono almeno 80x24,", "ora 40x10"}},
        NoticeCase{3, 24, {"finestra troppo piccola:", "servono almeno 80x24,", "ora 24x3"}},
        NoticeCase{2, 24, {"servono almeno 80x24,", "ora 24x2"}},
        NoticeCase{5, 20, {"servono 80x24,", "ora 20x5"}}, NoticeCase{1, 40, {"80x24, ora 40x1"}},
        NoticeCase{1, 10, {"min 80x24"}}, NoticeCase{2, 5, {"80x24"}}, NoticeCase{1, 3, {"80x"}},
        NoticeCase{0, 40, {}}, NoticeCase{10, 0, {}}),
    [](const auto& param_info) {
      // Test names must be unique and take only letters, digits and underscores, so a size may be
      // listed once.
      return std::to_string(param_info.param.columns) + "x" + std::to_string(param_info.param.rows);
    });

TEST(SmallWindowNoticeFit, NeverLargerThanTheWindow) {
  // Starts at 1 because a zero dimension rightly gives an empty notice, which the assertion below
  // would reject.
  for (int rows = 1; rows <= 30; ++rows) {
    for (int columns = 1; columns <= 90; ++columns) {
      const std::vector<std::string> lines = small_window_notice(rows, columns);
      ASSERT_FALSE(lines.empty()) << columns << "x" << rows;
      EXPECT_LE(static_cast<int>(lines.size()), rows) << columns << "x" << rows;
      for (const std::string& line : lines)
        EXPECT_LE(static_cast<int>(line.size()), columns) << columns << "x" << rows;
    }
  }
}

// The text area's 24 lines are enough: line 25 only takes the break stop's last line.
TEST(WindowLargeEnough, FromEightyByTwentyFour) {
  EXPECT_TRUE(window_large_enough(25, 80));
  EXPECT_TRUE(window_large_enough(24, 80));
  EXPECT_TRUE(window_large_enough(50, 200));
  // Each refusal is one short in a single dimension, so both limits are tested separately.
  EXPECT_FALSE(window_large_enough(23, 80));
  EXPECT_FALSE(window_large_enough(25, 79));
}

}  // namespace
}  // namespace devices
