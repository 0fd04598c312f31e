// The whole calculation (split, exponent bits, square-and-multiply) timed on the kernels in use
// (the vector ones where the processor has AVX2 and FMA) and on the portable ones, against GMP's
// mpz_powm, against Python's pow (a peer process, bench/python_pow.py) and against the plain
// step-by-step reference, on the same seeded entries, with a summary table of the times per
// calculation and their ratios.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/kernels.hpp"
#include "bignum/reference_arithmetic.hpp"
#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

// Every C++ allocation of the process is counted, so the run can show that a calculation makes
// none.
namespace {
long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

constexpr int kCalculations = 8;  // entry triples per benchmark, each benchmark runs them all

struct Entries {
  std::string x, q, p;
};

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

std::string random_digits(std::mt19937_64& engine, int length) {
  std::string text(static_cast<std::size_t>(length), '0');
  for (char& c : text)
    c = static_cast<char>('0' + engine() % 10);
  text[0] = static_cast<char>('1' + engine() % 9);
  return text;
}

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

void calculate(const Entries& e) {
  exponent::split_entries(e.x, e.q, e.p);
  exponent::power_modulo(exponent::extract_exponent_bits(), nullptr);
}

void calculate_reference(const Entries& e) {
  exponent::split_entries(e.x, e.q, e.p);
  reference::power_modulo(exponent::x_chunks, exponent::p_chunks,
                          reference::extract_exponent_bits(exponent::q_chunks));
}

std::string residue_text(const bignum::ChunkNumber& number) {
  return oracle::value_of(number, number.top);
}

// The calculation on the portable kernels, whatever the processor has.
void calculate_portable(const Entries& e) {
  const bignum::Kernels in_use = bignum::kernels_in_use();
  bignum::use_kernels(bignum::Kernels::Portable);
  calculate(e);
  bignum::use_kernels(in_use);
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

void per_calculation(benchmark::State& state) {
  state.counters["per_calc"] = benchmark::Counter(
      kCalculations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void bench_residuo(benchmark::State& state, const std::vector<Entries>* set) {
  long allocated = 0;
  for ([[maybe_unused]] auto _ : state) {
    for (const Entries& e : *set) {
      const long before = allocations;
      calculate(e);
      allocated += allocations - before;
      benchmark::DoNotOptimize(exponent::result.chunks.data());
    }
  }
  state.counters["allocs"] = static_cast<double>(allocated);
  per_calculation(state);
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

// The console report, and the milliseconds per calculation of every run kept for the table.
class Summary : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> milliseconds;

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      milliseconds[run.run_name.function_name] = 1e3 * seconds / kCalculations;
    }
    ConsoleReporter::ReportRuns(reports);
  }
};

// Python's pow as a peer: the entries of every shape that ran go to bench/python_pow.py, which
// checks each residue against GMP's and times them; returns the milliseconds per calculation by
// shape, empty when Python is not there or failed. RESIDUO_PYTHON names another interpreter.
std::map<std::string, double> python_milliseconds(const std::vector<std::vector<Entries>>& sets,
                                                  const Summary& summary) {
  std::map<std::string, double> milliseconds;
  char path[] = "/tmp/residuo_bench_entries_XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) return milliseconds;
  close(descriptor);
  {
    std::ofstream entries(path);
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      if (!summary.milliseconds.contains("residuo/" + shapes[k].name)) continue;
      for (const Entries& e : sets[k])
        entries << shapes[k].name << ' ' << e.x << ' ' << e.q << ' ' << e.p << ' '
                << oracle::powm(e.x, e.q, e.p) << '\n';
    }
  }
  const char* interpreter = std::getenv("RESIDUO_PYTHON");
  const std::string command = std::string(interpreter != nullptr ? interpreter : "python3") +
                              " '" RESIDUO_PYTHON_PEER "' < '" + path + "'";
  if (FILE* peer = popen(command.c_str(), "r")) {
    char name[64] = {};
    char value[64] = {};
    while (std::fscanf(peer, "%63s %63s", name, value) == 2) {
      char* end = nullptr;
      const double parsed = std::strtod(value, &end);
      if (end == value || *end != '\0') break;
      milliseconds[name] = parsed;
    }
    if (pclose(peer) != 0) milliseconds.clear();
  }
  std::remove(path);
  if (milliseconds.empty())
    std::fprintf(stderr, "python pow: not measured (%s)\n", command.c_str());
  return milliseconds;
}

double ratio(double numerator, double denominator) {
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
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
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  const std::map<std::string, double> python = python_milliseconds(sets, summary);

  std::printf(
      "\nMilliseconds per calculation (mean of %d seeded entry triples per row); kernels %s\n",
      kCalculations,
      bignum::kernels_in_use() == bignum::Kernels::Vector ? "vector (AVX2, FMA)" : "portable");
  std::printf("%-9s %9s %9s %9s %9s %10s %9s %9s %9s\n", "digits", "residuo", "portable", "python",
              "gmp", "reference", "/python", "/gmp", "ref/res");
  for (const Shape& shape : shapes) {
    auto value = [&](const std::map<std::string, double>& figures, const std::string& name) {
      const auto found = figures.find(name);
      return found == figures.end() ? 0.0 : found->second;
    };
    const double ours = value(summary.milliseconds, "residuo/" + shape.name);
    if (ours == 0.0) continue;  // filtered out
    const double portable = value(summary.milliseconds, "portable/" + shape.name);
    const double peer = value(python, shape.name);
    const double gmp = value(summary.milliseconds, "gmp/" + shape.name);
    const double slow = value(summary.milliseconds, "reference/" + shape.name);
    std::printf("%-9s %9.3f %9.3f %9.3f %9.4f %10.2f %9.2f %9.1f %9.1f\n", shape.name.c_str(), ours,
                portable, peer, gmp, slow, ratio(ours, peer), ratio(ours, gmp), ratio(slow, ours));
  }
  std::printf(
      "residuo: the kernels in use; portable: the portable kernels; /python, /gmp: residuo's time\n"
      "over theirs; ref/res: the reference's over residuo's\n");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of this benchmark process: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
