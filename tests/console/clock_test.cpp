// Tests of the clock: the time of day to hundredths, rounded to single precision, from a fixed
// source, and the system clock against the local time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "console/clock.hpp"
#include "console/numbers.hpp"

namespace {

console::TimeOfDay fixed_time;

console::TimeOfDay fixed_source() {
  return fixed_time;
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { console::set_clock_source(fixed_source); }
  void TearDown() override { console::set_clock_source(nullptr); }

  static float reading_at(int hours, int minutes, int seconds, int hundredths) {
    fixed_time = {hours, minutes, seconds, hundredths};
    return console::seconds_since_midnight();
  }
};

struct ClockCase {
  console::TimeOfDay time;
  float seconds;  // the float nearest to the time of day, worked out by hand
};

void PrintTo(const ClockCase& c, std::ostream* os) {
  const console::TimeOfDay& t = c.time;
  *os << t.hours << ':' << t.minutes << ':' << t.seconds << '.' << t.hundredths;
}

class ClockReadings : public ClockTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockReadings, RoundToTheNearestFloat) {
  const console::TimeOfDay t = GetParam().time;
  EXPECT_EQ(reading_at(t.hours, t.minutes, t.seconds, t.hundredths), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(TimesOfDay, ClockReadings,
                         ::testing::Values(ClockCase{{0, 0, 0, 0}, 0.0F},
                                           ClockCase{{0, 0, 0, 1}, 0.01F},
                                           ClockCase{{0, 0, 1, 50}, 1.5F},
                                           ClockCase{{4, 33, 20, 0}, 16400.0F},
                                           // 3600.1 in steps of 1/4096: 14746009.6 / 4096
                                           ClockCase{{1, 0, 0, 10}, 14746010.0F / 4096},
                                           // 20000.33 in steps of 1/512: 10240168.96 / 512
                                           ClockCase{{5, 33, 20, 33}, 10240169.0F / 512},
                                           // 43200.01 in steps of 1/256: 11059202.56 / 256
                                           ClockCase{{12, 0, 0, 1}, 11059203.0F / 256},
                                           // 43200.72 in steps of 1/256: 11059384.32 / 256
                                           ClockCase{{12, 0, 0, 72}, 11059384.0F / 256},
                                           // 86399.99 in steps of 1/128: 11059198.72 / 128
                                           ClockCase{{23, 59, 59, 99}, 11059199.0F / 128}));

TEST_F(ClockTest, DifferencesAreExactBinaryFractions) {
  const float start = reading_at(12, 0, 0, 0);
  EXPECT_EQ(reading_at(12, 0, 0, 72) - start, 0.71875F);
  EXPECT_EQ(console::number_to_text(reading_at(12, 0, 0, 72) - start), " .71875");
  EXPECT_EQ(reading_at(12, 0, 0, 0) - start, 0.0F);
}

TEST_F(ClockTest, StartsAgainAtMidnight) {
  const float before = reading_at(23, 59, 59, 99);
  const float after = reading_at(0, 0, 0, 0);
  EXPECT_EQ(after, 0.0F);
  EXPECT_LT(after - before, 0.0F);
}

// The system clock gives the local time of day: with the zone set five hours east of UTC the
// reading is five hours past the UTC time of day.
TEST(SystemClock, GivesTheLocalTimeOfDay) {
  console::set_clock_source(nullptr);
  const char* const old_zone = std::getenv("TZ");
  const std::string saved = old_zone != nullptr ? old_zone : "";
  setenv("TZ", "<+05>-5", 1);
  tzset();

  const std::time_t before = std::time(nullptr);
  const float reading = console::seconds_since_midnight();
  EXPECT_GE(reading, 0.0F);
  EXPECT_LT(reading, 86400.0F);
  const auto expected = static_cast<double>((before + 5L * 3600) % 86400);
  double gap = reading - expected;
  if (gap < -43200) gap += 86400;  // the two readings fell on both sides of midnight
  EXPECT_GE(gap, -0.01);
  EXPECT_LT(gap, 2.0);

  if (old_zone != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
