// Whole dialogue flows on the screen model: scripted keys in, a fixed clock, and the final
// screen (every character, its colour, the cursor) compared with a fixture file; and the
// calculation without the screen that the command line runs.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "console/clock.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"
#include "exponent/exponent.hpp"
#include "support/long_calculation.hpp"
#include "support/screen_fixture.hpp"
#include "support/scripted_device.hpp"

namespace {

// The clock gives its readings in turn, starting again after the last; a calculation reads it
// twice, and its monotonic time decides the second reading. 10:00:00.00 and 10:00:01.23 are
// 36000 and 36001.23046875 in single precision.
using namespace std::chrono_literals;
constexpr console::ClockReading kTenOClock{{10, 0, 0, 0}, 100s};
constexpr console::ClockReading kTenOClockAndABit{{10, 0, 1, 23}, 101230ms};
constexpr console::ClockReading kBeforeMidnight{{23, 59, 59, 50}, 100s};
constexpr console::ClockReading kAfterMidnight{{0, 0, 0, 75}, 101250ms};
// The system's clock set back an hour during the calculation, 1.23 seconds on the monotonic one.
constexpr console::ClockReading kSetBackAndABit{{9, 0, 1, 23}, 101230ms};

std::vector<console::ClockReading> clock_readings;
std::size_t next_reading = 0;

console::ClockReading scripted_clock() {
  const console::ClockReading reading = clock_readings[next_reading % clock_readings.size()];
  ++next_reading;
  return reading;
}

// Numbers whose residues have 70 and 71 digits (checked with Python's pow); the long
// calculation's residue has 254.
const std::string kTop9X = "8344820471884701052148573551859227415262221856009777626828636275407644";
const std::string kTop9P = "5041102112782557277417433701884299005152567513377506137336446334537399";
const std::string kTop10X =
    "17605520094750792173871200317493535477097927085187742693729544433208503869832";
const std::string kTop10P =
    "11950181781093832756422873059159759955514287143678825707491999100553241269034";

std::string entries(const std::string& x, const std::string& q, const std::string& p) {
  return x + "\n" + q + "\n" + p + "\n";
}

class DialogueFlow : public testing::Test {
 protected:
  void SetUp() override {
    console::attach(device_);
    clock_readings = {kTenOClock, kTenOClockAndABit};
    next_reading = 0;
    console::set_clock_source(scripted_clock);
  }
  void TearDown() override { console::set_clock_source(nullptr); }

  // Types the keys (UTF-8, "\n" is Enter) and runs the dialogue until it ends: normally, when
  // the user declines another calculation, or because the keys ran out mid-dialogue.
  void run(const std::string& keys) {
    device_.type(test_support::from_utf8(keys));
    try {
      dialogue::run_dialogue();
      declined_ = true;
    } catch (const console::ProgramEnd& end) {
      status_ = end.status;
    }
  }

  // Compares the screen with a fixture. When the keys ran out the screen is what the device
  // last showed, the cursor as shown then; otherwise the model as the program left it. A
  // fixture that is missing or malformed fails with the shown screen in the fixture format,
  // as a start for writing it (every line still to be checked by hand). With
  // RESIDUO_UPDATE_FIXTURES set, a fixture that differs is rewritten instead.
  void expect_screen(const std::string& fixture) {
    SCOPED_TRACE(fixture);
    const console::Screen& screen = console::screen();
    test_support::ShownCursor cursor{screen.line, screen.column, screen.cursor_visible};
    if (!declined_) {
      ASSERT_FALSE(device_.shown_cursors.empty());
      const auto& shown = device_.shown_cursors.back();
      cursor = {shown.line, shown.column, shown.visible};
    }
    const auto cells = [&screen](int line, int column) {
      const console::Cell& cell = screen.at(line, column);
      return test_support::ShownCell{cell.character, cell.foreground};
    };
    const std::string path = std::string(RESIDUO_DIALOGUE_FIXTURES) + "/" + fixture + ".screen";
    test_support::ExpectedScreen expected;
    try {
      expected = test_support::load_expected_screen(path);
    } catch (const std::runtime_error& error) {
      FAIL() << error.what() << "\nshown screen:\n" << test_support::format_screen(cells, cursor);
    }
    const std::string differences = test_support::compare_screen(expected, cells, cursor);
    if (!differences.empty() && test_support::updating_fixtures()) {
      test_support::write_text_file(
          path, test_support::rewritten_fixture(test_support::read_text_file(path), cells, cursor));
    } else {
      EXPECT_TRUE(differences.empty()) << differences;
    }
    for (const console::ScreenLine& line : screen.lines) {
      for (const console::Cell& cell : line)
        ASSERT_EQ(cell.background, console::kBackgroundColour);
    }
  }

  void expect_declined() {
    EXPECT_TRUE(declined_) << "ended with status " << status_;
    EXPECT_EQ(device_.keys_left(), 0u);
  }
  void expect_keys_ran_out() {
    EXPECT_FALSE(declined_);
    EXPECT_EQ(status_, console::kExitInputEnded);
  }

  test_support::ScriptedDevice device_;
  bool declined_ = false;
  int status_ = -1;
};

// ---- tables of flows: keys in, the final screen out ---------------------------------------

struct FlowCase {
  const char* fixture;
  std::string keys;
};

void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << c.fixture << ".screen";
}

class Flow : public DialogueFlow, public testing::WithParamInterface<FlowCase> {};

std::string case_name(const testing::TestParamInfo<FlowCase>& info) {
  return info.param.fixture;
}

// Entries and their refusals: the keys run out at the next prompt or key wait.
class EntryFlow : public Flow {};

TEST_P(EntryFlow, ShowsTheScreen) {
  run(GetParam().keys);
  expect_keys_ran_out();
  expect_screen(GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, EntryFlow,
    testing::Values(
        FlowCase{"startup", ""}, FlowCase{"x_value_one", "1\n"}, FlowCase{"x_value_empty", "\n"},
        FlowCase{"x_value_one_letter", "1a\n"},
        FlowCase{"x_value_long_entry", "1aaaaaaaaaaaaaaaa\n"}, FlowCase{"q_value_zero", "12\n0\n"},
        FlowCase{"p_value_one", "12\n3\n1\n"}, FlowCase{"x_digits_before_key", "12a\n"},
        FlowCase{"x_digits_after_key", "12a\nZ"}, FlowCase{"x_digits_point", "3.5\n"},
        FlowCase{"x_digits_blank", "1 5\n"}, FlowCase{"x_digits_non_ascii", "12\u00e9\n"},
        FlowCase{"x_overflow", "1E400\n"}, FlowCase{"x_type_error", "2.5%\n"},
        FlowCase{"q_digits_before_key", "12\n7x\n"}, FlowCase{"q_digits_after_key", "12\n7x\n\n"},
        FlowCase{"p_digits_before_key", "12\n3\n97x\n"},
        FlowCase{"p_digits_after_key", "12\n3\n97x\nq"}, FlowCase{"x_redo_from_start", "1,2\n"}),
    case_name);

// Calculations: each ends with an answer that declines another one.
class CalculationFlow : public Flow {};

TEST_P(CalculationFlow, ShowsTheReport) {
  run(GetParam().keys);
  expect_declined();
  expect_screen(GetParam().fixture);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, CalculationFlow,
    testing::Values(
        FlowCase{"residue_zero", entries("10", "2", "5") + "N\n"},
        FlowCase{"residue_five", entries("12", "2", "139") + "si\n"},
        FlowCase{"residue_seven_digits", entries("2", "30", "9999991") + "\n"},
        FlowCase{"residue_eight_digits", entries("4000", "2", "99999999") + "N\n"},
        FlowCase{"residue_ten_million_five", entries("2", "25", "23554427") + "N\n"},
        FlowCase{"residue_zero_chunks", entries("10000000", "2", "1000000000000007") + "N\n"},
        FlowCase{"residue_top_index_9", entries(kTop9X, "3", kTop9P) + "N\n"},
        FlowCase{"residue_top_index_10", entries(kTop10X, "3", kTop10P) + "N\n"},
        FlowCase{"residue_255_digits",
                 entries(test_support::kLongX, test_support::kLongQ, test_support::kLongP) + "N\n"},
        FlowCase{"p_leading_zeros", entries("0012", "2", "00000005") + "N\n"},
        FlowCase{"again_redo_from_start", entries("10", "2", "5") + "a,b\nN\n"}),
    case_name);

TEST_F(DialogueFlow, StartUpClearsTheScreenOnce) {
  run("");
  EXPECT_EQ(device_.clears, 1);
}

// "s" and "S" clear the screen once and show the banner exactly as at start-up.
TEST_F(DialogueFlow, AnotherCalculationStartsAgainAtTheBanner) {
  for (const char* answer : {"s\n", "S\n"}) {
    SCOPED_TRACE(answer);
    device_ = test_support::ScriptedDevice{};
    SetUp();
    declined_ = false;
    run(entries("12", "2", "139") + answer);
    expect_keys_ran_out();
    EXPECT_EQ(device_.clears, 2);
    expect_screen("startup");
  }
}

// A long calculation first, then a small one: the second shows what it shows alone.
TEST_F(DialogueFlow, SecondCalculationOwesNothingToTheFirst) {
  run(entries(test_support::kLongX, test_support::kLongQ, test_support::kLongP) + "S\n" +
      entries("12", "2", "139") + "si\n");
  expect_declined();
  expect_screen("residue_five");
}

TEST_F(DialogueFlow, CalculationAcrossMidnightTakesItsTrueTime) {
  clock_readings = {kBeforeMidnight, kAfterMidnight};
  run(entries("12", "2", "139") + "N\n");
  expect_declined();
  expect_screen("across_midnight");
}

// The time shown is the monotonic clock's: the same as for a clock that was not set back.
TEST_F(DialogueFlow, CalculationWhileTheClockIsSetBackTakesItsTrueTime) {
  clock_readings = {kTenOClock, kSetBackAndABit};
  run(entries("12", "2", "139") + "si\n");
  expect_declined();
  expect_screen("residue_five");
}

TEST_F(DialogueFlow, AcceptedEntriesKeepTheirLeadingZeros) {
  run(entries("0012", "002", "00000005") + "N\n");
  expect_declined();
  EXPECT_EQ(dialogue::x_entry, "0012");
  EXPECT_EQ(dialogue::q_entry, "002");
  EXPECT_EQ(dialogue::p_entry, "00000005");
}

// What the device has shown when the clock starts the calculation: p's digit-count line is
// on view and the cursor hidden, so the user never waits before a stale screen.
const test_support::ScriptedDevice* watched_device = nullptr;
std::string shown_at_start;
bool cursor_shown_at_start = true;

console::ClockReading clock_watching_the_screen() {
  if (shown_at_start.empty()) {
    for (const console::ScreenLine& line : watched_device->last_shown.lines) {
      for (const console::Cell& cell : line)
        shown_at_start += static_cast<char>(cell.character);
      shown_at_start += '\n';
    }
    cursor_shown_at_start = watched_device->last_shown.cursor_visible;
  }
  return kTenOClock;
}

TEST_F(DialogueFlow, ScreenIsShownBeforeTheCalculationStarts) {
  watched_device = &device_;
  shown_at_start.clear();
  console::set_clock_source(clock_watching_the_screen);
  run(entries("5", "3", "1000000007") + "N\n");
  expect_declined();
  EXPECT_NE(shown_at_start.find("  ( cifre di p : 10 )"), std::string::npos) << shown_at_start;
  EXPECT_EQ(shown_at_start.find("RESIDUO"), std::string::npos) << shown_at_start;
  EXPECT_FALSE(cursor_shown_at_start);
}

// Whether the arrays the report zeroes are all zero.
void expect_report_arrays_zeroed() {
  for (const bignum::ChunkNumber* number :
       {&exponent::x_chunks, &exponent::product, &exponent::result, &exponent::p_chunks,
        &exponent::q_work}) {
    for (const double chunk : number->chunks)
      ASSERT_EQ(chunk, 0.0);
  }
  for (const double bit : exponent::q_bits)
    ASSERT_EQ(bit, 0.0);
}

// The report leaves the arrays it zeroes all zero, whatever the calculation left in them.
TEST_F(DialogueFlow, ReportZeroesTheWorkingArrays) {
  for (bignum::ChunkNumber* number : {&exponent::x_chunks, &exponent::product, &exponent::result,
                                      &exponent::p_chunks, &exponent::q_work}) {
    number->chunks.fill(1.0);
    number->top = 3;
  }
  exponent::q_bits.fill(1.0);
  dialogue::close_report();
  expect_report_arrays_zeroed();
}

// ---- the same calculation without the screen, for the command line --------------------------

struct ResidueCase {
  const char* label;
  std::string x, q, p;
  std::string residue;
};

void PrintTo(const ResidueCase& c, std::ostream* os) {
  *os << c.label;
}

class ResidueOf : public testing::TestWithParam<ResidueCase> {};

TEST_P(ResidueOf, GivesTheDigitsAndZeroesTheArrays) {
  const ResidueCase& c = GetParam();
  EXPECT_EQ(dialogue::residue_of(c.x, c.q, c.p), c.residue);
  expect_report_arrays_zeroed();
}

// Residues checked with Python's pow.
INSTANTIATE_TEST_SUITE_P(
    Calculations, ResidueOf,
    testing::Values(
        ResidueCase{"Small", "5", "3", "13", "8"}, ResidueCase{"Zero", "13", "3", "13", "0"},
        ResidueCase{"ModulusWithLeadingZeros", "5", "3", "00000013", "8"},
        ResidueCase{"ExponentWithLeadingZeros", "7", "000000000000005", "1000", "807"},
        // 10^14 mod (10^14 - 10000005): a lower chunk of six zeros and a 5.
        ResidueCase{"LowerChunkWithZeros", "10000000", "2", "99999989999995", "10000005"},
        // 10^21 mod (10^21 - 10^14 - 5): a lower chunk that is all zeros.
        ResidueCase{"WholeChunkOfZeros", "10000000", "3", "999999899999999999995",
                    "100000000000005"},
        ResidueCase{"ThirtyNineDigits", "3", "1000", "340282366920938463463374607431768211507",
                    "215260759498095060164994204578713235147"}),
    [](const testing::TestParamInfo<ResidueCase>& param_info) {
      return std::string(param_info.param.label);
    });

}  // namespace
