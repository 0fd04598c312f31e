// The whole calculation (split, exponent bits, square-and-multiply) timed on the kernels in use
// (the vector ones where the processor has AVX2 and FMA) and on the portable ones, against GMP's
// mpz_powm, against Python's pow (a peer process, bench/python_pow.py) and against the plain
// step-by-step reference, on the same seeded entries, with a summary table of the times per
// calculation and their ratios. With --curve, the speed curve instead (speed_curve.cpp): every
// digit count of p from 1 to 255 with x and q of 255 digits, for a random top chunk of p and for
// the smallest one; with --pipe, the whole program through a pipe, many calculations in one run
// (pipe_bench.cpp).
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "bignum/chunk_number.hpp"
#include "bignum/kernels.hpp"
#include "bignum/reference_arithmetic.hpp"
#include "exponent/exponent.hpp"
#include "pipe_bench.hpp"
#include "speed_curve.hpp"
#include "support/gmp_oracle.hpp"

namespace bench {
namespace {

// One shape of entries: random x, q and p of `digits` digits, or, when `modulus` is given, the
// slowest reductions: p's top chunk 1 gives the trial divisor 2 and up to 26 passes per
// position, with a random 255-digit x and q of 255 nines (848 bits, 544 of them 1). Over zero
// chunks (p = 10^252) a pass changes only its top chunk; with a 1 in the lowest chunk
// (p = 10^252 + 1) every pass also takes u from the bottom of its window.
struct Shape {
  std::string name;
  int digits;
  std::string modulus;
};

const std::vector<Shape> shapes = {{"7", 7, ""},
                                   {"35", 35, ""},
                                   {"70", 70, ""},
                                   {"140", 140, ""},
                                   {"255", 255, ""},
                                   {"10^252", 255, "1" + std::string(252, '0')},
                                   {"10^252+1", 255, "1" + std::string(251, '0') + "1"}};

std::vector<Entries> entries_of(const Shape& shape) {
  // Both fixed moduli take the same bases, so that their rows differ in p alone.
  const int salt = shape.modulus.empty() ? shape.digits : 0;
  std::mt19937_64 engine(20'251'101 + static_cast<std::uint64_t>(salt));
  std::vector<Entries> set;
  for (int k = 0; k < kCalculations; ++k) {
    if (!shape.modulus.empty()) {
      set.push_back({random_digits(engine, shape.digits), std::string(255, '9'), shape.modulus});
    } else {
      set.push_back({random_digits(engine, shape.digits), random_digits(engine, shape.digits),
                     random_digits(engine, shape.digits)});
    }
  }
  return set;
}

void calculate_reference(const Entries& e) {
  exponent::split_entries(e.x, e.q, e.p);
  reference::power_modulo(exponent::x_chunks, exponent::p_chunks,
                          reference::extract_exponent_bits(exponent::q_chunks));
}

// Every implementation must give GMP's residue before any of them is timed.
bool residues_agree(const Entries& e) {
  const std::string expected = oracle::powm(e.x, e.q, e.p);
  calculate(e);
  const std::string ours = residue_text(exponent::result);
  calculate_portable(e);
  const std::string portable = residue_text(exponent::result);
  calculate_reference(e);
  return ours == expected && portable == expected && residue_text(reference::result) == expected;
}

void bench_residuo(benchmark::State& state, const std::vector<Entries>* set) {
  time_counting_allocations(state, *set);
}

void bench_portable(benchmark::State& state, const std::vector<Entries>* set) {
  for ([[maybe_unused]] auto _ : state) {
    for (const Entries& e : *set) {
      calculate_portable(e);
      benchmark::DoNotOptimize(exponent::result.chunks.data());
    }
  }
  per_calculation(state);
}

void bench_reference(benchmark::State& state, const std::vector<Entries>* set) {
  for ([[maybe_unused]] auto _ : state) {
    for (const Entries& e : *set) {
      calculate_reference(e);
      benchmark::DoNotOptimize(reference::result.chunks.data());
    }
  }
  per_calculation(state);
}

void bench_gmp(benchmark::State& state, const std::vector<Entries>* set) {
  std::vector<mpz_t> numbers(3 * set->size());
  for (std::size_t k = 0; k < set->size(); ++k) {
    mpz_init_set_str(numbers[3 * k], (*set)[k].x.c_str(), 10);
    mpz_init_set_str(numbers[3 * k + 1], (*set)[k].q.c_str(), 10);
    mpz_init_set_str(numbers[3 * k + 2], (*set)[k].p.c_str(), 10);
  }
  mpz_t r;
  mpz_init(r);
  for ([[maybe_unused]] auto _ : state) {
    for (std::size_t k = 0; k < set->size(); ++k) {
      mpz_powm(r, numbers[3 * k], numbers[3 * k + 1], numbers[3 * k + 2]);
      benchmark::DoNotOptimize(r);
    }
  }
  mpz_clear(r);
  for (mpz_t& n : numbers)
    mpz_clear(n);
  per_calculation(state);
}

// The shapes through Google Benchmark, which takes the arguments, then the summary table.
int run_shapes(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::vector<Entries>> sets;
  sets.reserve(shapes.size());
  for (const Shape& shape : shapes) {
    sets.push_back(entries_of(shape));
    for (const Entries& e : sets.back()) {
      if (!residues_agree(e)) {
        std::fprintf(stderr, "residue differs from GMP's: x = %s q = %s p = %s\n", e.x.c_str(),
                     e.q.c_str(), e.p.c_str());
        return 1;
      }
    }
  }
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    const std::vector<Entries>* set = &sets[k];
    benchmark::RegisterBenchmark(("residuo/" + shapes[k].name).c_str(), bench_residuo, set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("portable/" + shapes[k].name).c_str(), bench_portable, set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gmp/" + shapes[k].name).c_str(), bench_gmp, set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("reference/" + shapes[k].name).c_str(), bench_reference, set)
        ->Unit(benchmark::kMillisecond);
  }

  Summary summary;
  const std::map<std::string, double> python =
      run_beside_python(summary, shapes, sets, {"residuo/"});

  std::printf(
      "\nMilliseconds per calculation (mean of %d seeded entry triples per row); kernels %s\n",
      kCalculations,
      bignum::kernels_in_use() == bignum::Kernels::Vector ? "vector (AVX2, FMA)" : "portable");
  std::printf("Python's pow on %s\n", python_description().c_str());
  std::printf("%-9s %9s %9s %9s %9s %10s %9s %9s %9s %9s %12s\n", "digits", "residuo", "portable",
              "python", "gmp", "reference", "/python", "/gmp", "ref/res", "in turns",
              "turns range");
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    const Shape& shape = shapes[k];
    const double ours = milliseconds_of(summary.milliseconds, "residuo/" + shape.name);
    if (ours == 0.0) continue;  // filtered out
    const double portable = milliseconds_of(summary.milliseconds, "portable/" + shape.name);
    const double peer = milliseconds_of(python, shape.name);
    const double gmp = milliseconds_of(summary.milliseconds, "gmp/" + shape.name);
    const double slow = milliseconds_of(summary.milliseconds, "reference/" + shape.name);
    const TurnRatios turns = peer > 0.0 ? ratios_in_turns(shape.name, sets[k]) : TurnRatios{};
    char range[32];
    std::snprintf(range, sizeof range, "%.2f-%.2f", turns.least, turns.most);
    std::printf("%-9s %9.3f %9.3f %9.3f %9.4f %10.2f %9.2f %9.1f %9.1f %9.2f %12s\n",
                shape.name.c_str(), ours, portable, peer, gmp, slow, ratio(ours, peer),
                ratio(ours, gmp), ratio(slow, ours), turns.median, range);
  }
  std::printf(
      "residuo: the kernels in use; portable: the portable kernels; /python, /gmp: residuo's time\n"
      "over theirs; ref/res: the reference's over residuo's; in turns: the median of residuo's\n"
      "time over Python's in %d rounds of %g s each, taken in turns, and their range\n",
      kTurns, kTurnSeconds);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of this benchmark process: %ld KiB\n", usage.ru_maxrss);
  return 0;
}

}  // namespace
}  // namespace bench

// Without arguments of its own the program runs the shapes through Google Benchmark, which takes
// the other arguments. --curve=FILE.csv --curve-table=FILE.md runs the speed curve instead,
// --pipe=PROGRAM --pipe-table=FILE.md the measurement of the program through a pipe; the tables
// are the Markdown for bench/README.md.
int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (const std::string name : {"--curve=", "--curve-table=", "--pipe=", "--pipe-table="}) {
    for (int k = 1; k < argc; ++k) {
      const std::string argument = argv[k];
      if (argument.starts_with(name)) options[name] = argument.substr(name.size());
    }
  }
  if (options.contains("--curve=") || options.contains("--pipe=")) {
    if (options.contains("--curve=")) {
      const int status = bench::run_curve(options["--curve="], options["--curve-table="]);
      if (status != 0) return status;
    }
    return options.contains("--pipe=")
               ? bench::run_pipe(options["--pipe="], options["--pipe-table="])
               : 0;
  }
  return bench::run_shapes(argc, argv);
}
