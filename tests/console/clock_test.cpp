// Tests of the clock: the time of day to hundredths, rounded to single precision, from a fixed
// source; the later reading counted on by the monotonic clock, from a source whose time of day
// jumps; and the system clock against the local time zone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "console/clock.hpp"
#include "console/numbers.hpp"

namespace {

using namespace std::chrono_literals;

console::ClockReading fixed_reading;

console::ClockReading fixed_source() {
  return fixed_reading;
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { console::set_clock_source(fixed_source); }
  void TearDown() override { console::set_clock_source(nullptr); }

  static float reading_at(int hours, int minutes, int seconds, int hundredths) {
    fixed_reading.time_of_day = {hours, minutes, seconds, hundredths};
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

// ---- the later reading ----------------------------------------------------------------------

// Two readings of a calculation: the first, and the later one, which the source gives with a
// time of day of its own (the system's clock, set meanwhile or not) and the monotonic time.
struct LaterCase {
  const char* label;
  console::ClockReading first;
  console::ClockReading later;
  float later_seconds;  // the time of day the later reading gives, worked out by hand
};

void PrintTo(const LaterCase& c, std::ostream* os) {
  *os << c.label;
}

class LaterReading : public ClockTest, public ::testing::WithParamInterface<LaterCase> {};

TEST_P(LaterReading, CountsOnFromTheFirstByTheMonotonicClock) {
  fixed_reading = GetParam().first;
  const float first = console::seconds_since_midnight();
  fixed_reading = GetParam().later;
  EXPECT_EQ(console::later_seconds_since_midnight(), GetParam().later_seconds);
  // The first reading is the time of day itself.
  const console::TimeOfDay& t = GetParam().first.time_of_day;
  EXPECT_EQ(first, reading_at(t.hours, t.minutes, t.seconds, t.hundredths));
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, LaterReading,
    ::testing::Values(
        // The system's clock agrees with the monotonic one: 12:00:00.72, as a reading then.
        LaterCase{"ClockAgrees",
                  {{12, 0, 0, 0}, 1000s},
                  {{12, 0, 0, 72}, 1000s + 720ms},
                  11059384.0F / 256},
        // Summer time ends during the calculation (03:00 CEST is 02:00 CET): the time of day
        // goes back an hour, the later reading goes on from 02:59:59.50 by 0.8 seconds.
        LaterCase{"SummerTimeEnds", {{2, 59, 59, 50}, 5s}, {{2, 0, 0, 30}, 5s + 800ms}, 10800.3F},
        // A leap second (23:59:60, read as 23:59:59) and a clock stepped forward by NTP: both
        // give the monotonic clock's 2.5 seconds.
        LaterCase{"LeapSecond", {{12, 59, 59, 0}, 0s}, {{12, 59, 59, 50}, 2500ms}, 46801.5F},
        LaterCase{"ClockSetForward", {{10, 0, 0, 0}, 7s}, {{10, 5, 2, 50}, 9500ms}, 36002.5F},
        // Past midnight the later reading starts again from 0, as the time of day does.
        LaterCase{"AcrossMidnight", {{23, 59, 59, 50}, 0s}, {{0, 0, 0, 75}, 1250ms}, 0.75F},
        // Only whole hundredths count, as the time of day has them.
        LaterCase{"WithinAHundredth", {{8, 0, 0, 0}, 3s}, {{8, 0, 0, 0}, 3s + 9ms}, 28800.0F},
        LaterCase{"JustAHundredth", {{8, 0, 0, 0}, 3s}, {{8, 0, 0, 0}, 3s + 19ms}, 28800.01F},
        // A monotonic time behind the first (no such clock) counts as no time at all.
        LaterCase{"MonotonicBehind", {{8, 0, 0, 0}, 3s}, {{8, 0, 1, 0}, 2s}, 28800.0F}),
    [](const ::testing::TestParamInfo<LaterCase>& param_info) {
      return std::string(param_info.param.label);
    });

// The system's own clocks: the later reading has counted at least the time a sleep took.
TEST(SystemClock, LaterReadingCountsTheTimePassed) {
  console::set_clock_source(nullptr);
  const float first = console::seconds_since_midnight();
  std::this_thread::sleep_for(120ms);  // the time to be measured, not a wait for anything
  float passed = console::later_seconds_since_midnight() - first;
  if (passed < 0) passed += 86400;  // across midnight
  EXPECT_GE(passed, 0.11F);
  EXPECT_LT(passed, 60.0F);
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
