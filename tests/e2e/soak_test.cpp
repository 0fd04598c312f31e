// A soak run: thousands of calculations of random sizes in one run of the program through
// pipes, each repeated with "s". Every residue is checked against GMP, and the program's memory
// (resident and peak, from /proc) must stay flat from the first tenth of the run to its end.
// RESIDUO_SOAK_CALCULATIONS sets the number of calculations (script/soak runs a long one);
// RESIDUO_TEST_SEED replays a run; RESIDUO_TEST_PROGRAM and RESIDUO_TEST_EMULATOR run it against
// a build for another processor (script/cross), its residues still checked by GMP here.
#include <gmp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue/texts.hpp"
#include "support/gmp_oracle.hpp"
#include "support/piped_program.hpp"
#include "transcript_residues.hpp"

namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// Ten times slower under the sanitizers, and the residues are checked in the plain build too.
constexpr int kDefaultCalculations = 500;
constexpr bool kMemoryIsThePrograms = false;
#else
constexpr int kDefaultCalculations = 1500;
constexpr bool kMemoryIsThePrograms = true;
#endif
constexpr int kSamples = 10;
// What "flat" allows: a few pages of allocator noise, far below the 2 kB or more that each
// calculation would leave behind if anything leaked.
constexpr long kGrowthKb = 256;

int calculations() {
  const char* text = std::getenv("RESIDUO_SOAK_CALCULATIONS");
  return text != nullptr ? static_cast<int>(std::strtol(text, nullptr, 10)) : kDefaultCalculations;
}

struct Calculation {
  std::string x, q, p;
};

// Sizes spread over the whole range, with short numbers as common as long ones; some entries
// typed with leading zeros. Every value is at least 2.
std::string entry(oracle::Random& random) {
  const int shape = random.below(4);
  const int length = shape == 0 ? random.between(1, 7) : random.between(1, 255);
  std::string text = random.digits(length);
  if (text == "1") text = "2";
  if (shape == 1 && length < 250)
    text = std::string(static_cast<std::size_t>(random.between(1, 5)), '0') + text;
  return text;
}

std::string residue_of(const Calculation& c) {
  oracle::Mpz x(c.x), q(c.q), p(c.p), r;
  mpz_powm(r.v, x.v, q.v, p.v);
  return r.str();
}

TEST(Soak, ThousandsOfCalculationsInOneRun) {
  const int total = calculations();
  ASSERT_GT(total, kSamples);
  oracle::Random random(7);
  std::vector<Calculation> plan;
  std::string keys;
  for (int i = 0; i < total; ++i) {
    plan.push_back({entry(random), entry(random), entry(random)});
    keys += plan.back().x + "\n" + plan.back().q + "\n" + plan.back().p + "\n";
    if (i + 1 < total) keys += "s\n";
  }

  // The answer to the last question, to leave, is held back until the memory has been sampled:
  // till then the program waits for it, alive, with its output written out, however short the
  // run.
  test_support::PipedProgram program(test_support::program_under_test(RESIDUO_BINARY));
  program.send(keys);

  // Memory at every tenth of the run, counted by the reports that have come out: a report
  // reaches the output when the screen is cleared for the next calculation.
  const std::string time_label(dialogue::texts::kTimeLabel);
  std::vector<test_support::Memory> samples;
  std::size_t seen = 0;
  std::size_t searched = 0;
  for (int sample = 1; sample <= kSamples; ++sample) {
    const std::size_t reached = static_cast<std::size_t>(total) * sample / kSamples - 1;
    const auto counted = [&](const std::string& output) {
      for (std::size_t at = output.find(time_label, searched); at != std::string::npos;
           at = output.find(time_label, at + 1)) {
        ++seen;
        searched = at + 1;
      }
      return seen >= reached;
    };
    ASSERT_TRUE(program.wait_until(counted, 600s)) << "stalled after " << seen << " calculations";
    samples.push_back(test_support::memory_of(program.pid()));
  }
  program.send("\n");
  program.close_input();
  const std::optional<int> status = program.wait_exit(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);

  const std::vector<e2e::Residue> residues = e2e::residues_of(program.output());
  ASSERT_EQ(residues.size(), plan.size());
  int wrong = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const std::string expected = residue_of(plan[i]);
    if (residues[i].digits != expected && ++wrong <= 5) {
      ADD_FAILURE() << "calculation " << i << ": x=" << plan[i].x << " q=" << plan[i].q
                    << " p=" << plan[i].p << "\n  shown " << residues[i].digits << "\n  GMP   "
                    << expected;
    }
  }
  EXPECT_EQ(wrong, 0);

  const test_support::Memory& first = samples.front();
  const test_support::Memory& last = samples.back();
  std::printf("memory: resident %ld kB -> %ld kB, peak %ld kB -> %ld kB over %d calculations\n",
              first.resident_kb, last.resident_kb, first.peak_resident_kb, last.peak_resident_kb,
              total);
  EXPECT_GT(first.resident_kb, 0);
  // Under AddressSanitizer the resident size grows with the sanitizer's own bookkeeping (its
  // quarantine of freed blocks, allocation stacks); there LeakSanitizer's check when the
  // program exits, which turns a leak into a non-zero status, stands in for this one.
  // Under an emulator the process is the emulator's, its memory its translations' too.
  if (!kMemoryIsThePrograms || test_support::emulated()) return;
  EXPECT_LE(last.resident_kb - first.resident_kb, kGrowthKb);
  EXPECT_LE(last.peak_resident_kb - first.peak_resident_kb, kGrowthKb);
}

}  // namespace
