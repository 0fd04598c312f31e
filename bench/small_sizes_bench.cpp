// The sizes where a calculation's fixed costs weigh most: random x, q and p of 7 to 70 digits,
// and a small p whose top chunk is 1 (one digit above a full chunk) with 255-digit x and q, where
// the final correction of every reduction takes many iterations. Each shape is timed on the
// kernels in use and on the portable ones, beside Python's pow (a peer process,
// bench/python_pow.py) in the same run, and the heap allocations made during the calculations are
// counted (they must be 0).
#include <benchmark/benchmark.h>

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
#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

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

// Entry triples per shape; the random shapes take calculation_bench.cpp's seeds and triples.
constexpr int kCalculations = 8;

struct Entries {
  std::string x, q, p;
};

// digits of x and q, digits of p, and p's leading digit (0: random).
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

std::string random_digits(std::mt19937_64& engine, int length, int lead) {
  std::string text(static_cast<std::size_t>(length), '0');
  for (char& c : text)
    c = static_cast<char>('0' + engine() % 10);
  text[0] = static_cast<char>(lead != 0 ? '0' + lead : '1' + engine() % 9);
  return text;
}

std::vector<Entries> entries_of(const Shape& shape) {
  const int salt = shape.p_lead == 0 ? shape.digits : 1000 + shape.p_digits;
  std::mt19937_64 engine(20'251'101 + static_cast<std::uint64_t>(salt));
  std::vector<Entries> set;
  for (int k = 0; k < kCalculations; ++k) {
    std::string x = random_digits(engine, shape.digits, 0);
    std::string q = random_digits(engine, shape.digits, 0);
    set.push_back({x, q, random_digits(engine, shape.p_digits, shape.p_lead)});
  }
  return set;
}

void calculate(const Entries& e) {
  exponent::split_entries(e.x, e.q, e.p);
  exponent::power_modulo(exponent::extract_exponent_bits(), nullptr);
}

void bench(benchmark::State& state, const std::vector<Entries>* set, bignum::Kernels kernels) {
  const bignum::Kernels before = bignum::kernels_in_use();
  bignum::use_kernels(kernels);
  long allocated = 0;
  for ([[maybe_unused]] auto _ : state) {
    for (const Entries& e : *set) {
      const long start = allocations;
      calculate(e);
      allocated += allocations - start;
      benchmark::DoNotOptimize(exponent::result.chunks.data());
    }
  }
  bignum::use_kernels(before);
  state.counters["allocs"] = static_cast<double>(allocated);
  state.counters["per_calc"] = benchmark::Counter(
      kCalculations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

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

// Python's pow on the shapes that ran, in milliseconds per calculation; empty without Python.
std::map<std::string, double> python_milliseconds(const std::vector<std::vector<Entries>>& sets,
                                                  const Summary& summary) {
  std::map<std::string, double> milliseconds;
  char path[] = "/tmp/residuo_small_entries_XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) return milliseconds;
  close(descriptor);
  {
    std::ofstream entries(path);
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      if (!summary.milliseconds.contains("vector/" + shapes[k].name) &&
          !summary.milliseconds.contains("portable/" + shapes[k].name))
        continue;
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
    while (std::fscanf(peer, "%63s %63s", name, value) == 2)
      milliseconds[name] = std::strtod(value, nullptr);
    if (pclose(peer) != 0) milliseconds.clear();
  }
  std::remove(path);
  return milliseconds;
}

double value(const std::map<std::string, double>& figures, const std::string& name) {
  const auto found = figures.find(name);
  return found == figures.end() ? 0.0 : found->second;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<bignum::Kernels> kernels{bignum::Kernels::Portable};
  if (bignum::vector_kernels_supported()) kernels.push_back(bignum::Kernels::Vector);
  std::vector<std::vector<Entries>> sets;
  for (const Shape& shape : shapes) {
    sets.push_back(entries_of(shape));
    for (const Entries& e : sets.back()) {
      for (const bignum::Kernels k : kernels) {
        bignum::use_kernels(k);
        calculate(e);
        if (oracle::value_of(exponent::result, exponent::result.top) !=
            oracle::powm(e.x, e.q, e.p)) {
          std::fprintf(stderr, "residue differs from GMP's: x = %s q = %s p = %s\n", e.x.c_str(),
                       e.q.c_str(), e.p.c_str());
          return 1;
        }
      }
    }
  }
  bignum::use_kernels(kernels.back());
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    for (const bignum::Kernels kind : kernels) {
      const std::string prefix = kind == bignum::Kernels::Vector ? "vector/" : "portable/";
      benchmark::RegisterBenchmark((prefix + shapes[k].name).c_str(), bench, &sets[k], kind)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  const std::map<std::string, double> python = python_milliseconds(sets, summary);

  std::printf("\nMilliseconds per calculation (mean of %d seeded entry triples per row)\n",
              kCalculations);
  std::printf("%-8s %9s %9s %9s %9s %9s\n", "shape", "vector", "portable", "python", "/python",
              "port/py");
  for (const Shape& shape : shapes) {
    const double vector = value(summary.milliseconds, "vector/" + shape.name);
    const double portable = value(summary.milliseconds, "portable/" + shape.name);
    if (vector == 0.0 && portable == 0.0) continue;
    const double peer = value(python, shape.name);
    std::printf("%-8s %9.4f %9.4f %9.4f %9.2f %9.2f\n", shape.name.c_str(), vector, portable, peer,
                peer > 0.0 ? vector / peer : 0.0, peer > 0.0 ? portable / peer : 0.0);
  }
  return 0;
}
