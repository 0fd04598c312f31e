// What the calculation benchmarks share: the count of the process's C++ allocations, the seeded
// entry triples, the calculation on the kernels in use or on the portable ones checked against
// GMP's residue, the console reporter that keeps each run's time per calculation, Python's pow
// as a peer process (bench/python_pow.py), and the timing without Google Benchmark used by the
// speed curve and the pipe measurement, with the figures their tables show.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/kernels.hpp"

namespace bench {

// Every C++ allocation of the process so far: bench_support.cpp replaces operator new, so that
// a run can show that a calculation makes none.
extern long allocations;

constexpr int kCalculations = 8;  // entry triples per shape, each benchmark runs them all

struct Entries {
  std::string x, q, p;
};

// `length` random digits; the first is `lead`, or random and not 0 when `lead` is 0.
std::string random_digits(std::mt19937_64& engine, int length, int lead = 0);

void calculate(const Entries& e);
// The calculation on the portable kernels, whatever the processor has.
void calculate_portable(const Entries& e);
std::string residue_text(const bignum::ChunkNumber& number);

// The residue of every entry on both kernel sets (the vector ones where supported) against
// GMP's; false, with the entries on standard error, at the first that differs.
bool kernels_agree(const std::vector<Entries>& set);

// Times the calculations of `set` on the kernels in use, with the allocations they made and the
// time per calculation as counters.
void time_counting_allocations(benchmark::State& state, const std::vector<Entries>& set);
// The time per calculation as a counter, for a benchmark that runs kCalculations each iteration.
void per_calculation(benchmark::State& state);

// The console report, and the milliseconds per calculation of every run kept for the table.
class Summary : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> milliseconds;

  void ReportRuns(const std::vector<Run>& reports) override;
};

// The figure by that name, 0 when there is none (a run filtered out, Python not measured).
double milliseconds_of(const std::map<std::string, double>& figures, const std::string& name);

// Python's pow as a peer: the named entry sets go to bench/python_pow.py, which checks each
// residue against GMP's and times them (with `options`, its own arguments); returns the
// milliseconds per calculation by name, empty when Python is not there or failed.
using NamedSets = std::vector<std::pair<std::string, const std::vector<Entries>*>>;
std::map<std::string, double> python_milliseconds(const NamedSets& sets,
                                                  const std::string& options = "");

// Runs the benchmarks registered, reporting through `summary`, then Python's pow on the entry sets
// of the shapes that ran (a run is named by a prefix of `prefixes` and the shape's name; a filter
// may have left shapes out): Python's milliseconds per calculation by shape name.
template <typename Shape>
std::map<std::string, double> run_beside_python(Summary& summary, const std::vector<Shape>& shapes,
                                                const std::vector<std::vector<Entries>>& sets,
                                                const std::vector<std::string>& prefixes) {
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  NamedSets ran;
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    if (std::ranges::any_of(prefixes, [&](const std::string& prefix) {
          return summary.milliseconds.contains(prefix + shapes[k].name);
        }))
      ran.emplace_back(shapes[k].name, &sets[k]);
  }
  return python_milliseconds(ran);
}

double ratio(double numerator, double denominator);

// The interpreter that runs Python's pow: RESIDUO_PYTHON when set, otherwise Debian's own
// /usr/bin/python3 where it exists (the one its users have; an interpreter of another build can
// take half as long again for the same pow), otherwise the first python3 on PATH.
std::string python_interpreter();
// Its path as the interpreter reports it and its version ("/usr/bin/python3, Python 3.11.2"),
// or what was asked for and "not found"; printed beside every figure measured against it.
std::string python_description();

// ---------------------------------------------------------------------------------------------
// Timing without Google Benchmark, for the many points of the curve and the pipe

constexpr int kRounds = 5;

// Milliseconds per calculation of `run_all`, which makes `count` calculations, over one round
// that repeats it for at least `seconds` (and at least once).
template <typename Run>
double round_milliseconds(const Run& run_all, std::size_t count, double seconds) {
  long calls = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> elapsed{};
  do {
    run_all();
    ++calls;
    elapsed = std::chrono::steady_clock::now() - start;
  } while (elapsed.count() < seconds);
  return 1e3 * elapsed.count() / static_cast<double>(calls * static_cast<long>(count));
}

// The median of kRounds such rounds, so that a burst of other work on the machine moves one
// round and not the figure.
template <typename Run>
double median_milliseconds(const Run& run_all, std::size_t count, double seconds) {
  std::array<double, kRounds> rounds{};
  for (double& round : rounds)
    round = round_milliseconds(run_all, count, seconds);
  std::sort(rounds.begin(), rounds.end());
  return rounds[kRounds / 2];
}

double residuo_milliseconds(const std::vector<Entries>& set, bignum::Kernels kernels,
                            double seconds);

// residuo on the kernels in use and Python's pow taking turns on the same set, kTurns rounds
// of at least kTurnSeconds each, one of residuo's right after one of Python's: the median, least
// and most of the rounds' ratios of residuo's time to Python's, all 0 when Python is not
// measured. Measured one after the other, minutes apart as Google Benchmark runs every shape
// first, the two times can each meet a different load of a shared machine; taken in turns, both
// of a round meet the same.
constexpr int kTurns = 7;
constexpr double kTurnSeconds = 0.2;
struct TurnRatios {
  double median = 0.0;
  double least = 0.0;
  double most = 0.0;
};
TurnRatios ratios_in_turns(const std::string& name, const std::vector<Entries>& set);
double gmp_milliseconds(const std::vector<Entries>& set, double seconds);

// Where and under what load the figures were taken: the processor's name and the load average
// of the last minute, on a machine shared with other work the first thing to look at when
// figures move.
std::string machine();

// Three significant digits, as the tables show times and ratios.
std::string figure(double value);

}  // namespace bench
