// The sizes where a calculation's fixed costs weigh most: random x, q and p of 7 to 70 digits,
// and a small p whose top chunk is 1 (one digit above a full chunk) with 255-digit x and q, where
// the final correction of every reduction takes many iterations. Each shape is timed on the
// kernels in use and on the portable ones, beside Python's pow (a peer process,
// bench/python_pow.py) in the same run, then each kernel set and Python take turns for the ratio;
// the heap allocations made during the calculations are counted (they must be 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "bignum/kernels.hpp"

namespace bench {
namespace {

// digits of x and q, digits of p, and p's leading digit (0: random). The random shapes take the
// seeds of residuo_bench's shapes, and as many triples.
struct Shape {
  std::string name;
  int digits;
  int p_digits;
  int p_lead;
};

const std::vector<Shape> shapes = {
    {"7", 7, 7, 0},    {"14", 14, 14, 0}, {"21", 21, 21, 0},     {"35", 35, 35, 0},
    {"50", 50, 50, 0}, {"70", 70, 70, 0}, {"p8top1", 255, 8, 1},
};

std::vector<Entries> entries_of(const Shape& shape) {
  const int salt = shape.p_lead == 0 ? shape.digits : 1000 + shape.p_digits;
  std::mt19937_64 engine(20'251'101 + static_cast<std::uint64_t>(salt));
  std::vector<Entries> set;
  for (int k = 0; k < kCalculations; ++k) {
    std::string x = random_digits(engine, shape.digits);
    std::string q = random_digits(engine, shape.digits);
    set.push_back({x, q, random_digits(engine, shape.p_digits, shape.p_lead)});
  }
  return set;
}

void bench_kernels(benchmark::State& state, const std::vector<Entries>* set,
                   bignum::Kernels kernels) {
  const bignum::Kernels before = bignum::kernels_in_use();
  bignum::use_kernels(kernels);
  time_counting_allocations(state, *set);
  bignum::use_kernels(before);
}

int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<bignum::Kernels> kernels{bignum::Kernels::Portable};
  if (bignum::vector_kernels_supported()) kernels.push_back(bignum::Kernels::Vector);
  std::vector<std::vector<Entries>> sets;
  for (const Shape& shape : shapes) {
    sets.push_back(entries_of(shape));
    if (!kernels_agree(sets.back())) return 1;
  }
  bignum::use_kernels(kernels.back());
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    for (const bignum::Kernels kind : kernels) {
      const std::string prefix = kind == bignum::Kernels::Vector ? "vector/" : "portable/";
      benchmark::RegisterBenchmark((prefix + shapes[k].name).c_str(), bench_kernels, &sets[k], kind)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  Summary summary;
  const std::map<std::string, double> python =
      run_beside_python(summary, shapes, sets, {"vector/", "portable/"});

  std::printf("\nMilliseconds per calculation (mean of %d seeded entry triples per row)\n",
              kCalculations);
  std::printf("Python's pow on %s\n", python_description().c_str());
  std::printf("%-8s %9s %9s %9s %9s %9s %17s %17s\n", "shape", "vector", "portable", "python",
              "/python", "port/py", "vector in turns", "portable in turns");
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    const Shape& shape = shapes[k];
    const double vector = milliseconds_of(summary.milliseconds, "vector/" + shape.name);
    const double portable = milliseconds_of(summary.milliseconds, "portable/" + shape.name);
    if (vector == 0.0 && portable == 0.0) continue;
    const double peer = milliseconds_of(python, shape.name);
    // Each kernel set and Python's pow taking turns (bench_support.hpp): the median ratio and
    // its range.
    std::string turns[2];
    for (const bignum::Kernels kind : kernels) {
      if (peer == 0.0) break;
      bignum::use_kernels(kind);
      const TurnRatios r = ratios_in_turns(shape.name, sets[k]);
      char text[48];
      std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", r.median, r.least, r.most);
      turns[kind == bignum::Kernels::Vector ? 0 : 1] = text;
    }
    bignum::use_kernels(kernels.back());
    std::printf("%-8s %9.4f %9.4f %9.4f %9.2f %9.2f %17s %17s\n", shape.name.c_str(), vector,
                portable, peer, ratio(vector, peer), ratio(portable, peer), turns[0].c_str(),
                turns[1].c_str());
  }
  std::printf(
      "/python, port/py: each time over Python's, measured apart; in turns: the median of %d\n"
      "rounds of %g s, residuo's and Python's taken one right after the other, and their range\n",
      kTurns, kTurnSeconds);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::run(argc, argv);
}
