// The whole calculation (split, exponent bits, square-and-multiply) timed on the kernels in use
// (the vector ones where the processor has AVX2 and FMA) and on the portable ones, against GMP's
// mpz_powm, against Python's pow (a peer process, bench/python_pow.py) and against the plain
// step-by-step reference, on the same seeded entries, with a summary table of the times per
// calculation and their ratios. With --curve, the speed curve instead: every digit count of p
// from 1 to 255 with x and q of 255 digits, for a random top chunk of p and for the smallest one;
// with --pipe, the whole program through a pipe, many calculations in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gmp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <utility>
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
// Not inlined: GCC would otherwise see free() given what the (counted) operator new returned and
// warn of a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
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

// Python's pow as a peer: the named entry sets go to bench/python_pow.py, which checks each
// residue against GMP's and times them (with `options`, its own arguments); returns the
// milliseconds per calculation by name, empty when Python is not there or failed. RESIDUO_PYTHON
// names another interpreter.
using NamedSets = std::vector<std::pair<std::string, const std::vector<Entries>*>>;

std::map<std::string, double> python_milliseconds(const NamedSets& sets,
                                                  const std::string& options = "") {
  std::map<std::string, double> milliseconds;
  char path[] = "/tmp/residuo_bench_entries_XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) return milliseconds;
  close(descriptor);
  {
    std::ofstream entries(path);
    for (const auto& [name, set] : sets) {
      for (const Entries& e : *set)
        entries << name << ' ' << e.x << ' ' << e.q << ' ' << e.p << ' '
                << oracle::powm(e.x, e.q, e.p) << '\n';
    }
  }
  const char* interpreter = std::getenv("RESIDUO_PYTHON");
  const std::string command = std::string(interpreter != nullptr ? interpreter : "python3") +
                              " '" RESIDUO_PYTHON_PEER "' " + options + " < '" + path + "'";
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

// ---------------------------------------------------------------------------------------------
// Timing without Google Benchmark, for the many points of the curve and the pipe

constexpr int kRounds = 5;

// Milliseconds per calculation of `run_all`, which makes `count` calculations: the median of
// kRounds rounds, each repeating run_all for at least `seconds` (and at least once), so that a
// burst of other work on the machine moves one round and not the figure.
template <typename Run>
double median_milliseconds(const Run& run_all, std::size_t count, double seconds) {
  std::array<double, kRounds> rounds{};
  for (double& round : rounds) {
    long calls = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed{};
    do {
      run_all();
      ++calls;
      elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < seconds);
    round = 1e3 * elapsed.count() / static_cast<double>(calls * static_cast<long>(count));
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[kRounds / 2];
}

double residuo_milliseconds(const std::vector<Entries>& set, bignum::Kernels kernels,
                            double seconds) {
  const bignum::Kernels in_use = bignum::kernels_in_use();
  bignum::use_kernels(kernels);
  const double milliseconds = median_milliseconds(
      [&] {
        for (const Entries& e : set) {
          calculate(e);
          benchmark::DoNotOptimize(exponent::result.chunks.data());
        }
      },
      set.size(), seconds);
  bignum::use_kernels(in_use);
  return milliseconds;
}

double gmp_milliseconds(const std::vector<Entries>& set, double seconds) {
  std::vector<std::array<oracle::Mpz, 3>> numbers(set.size());
  for (std::size_t k = 0; k < set.size(); ++k) {
    mpz_set_str(numbers[k][0].v, set[k].x.c_str(), 10);
    mpz_set_str(numbers[k][1].v, set[k].q.c_str(), 10);
    mpz_set_str(numbers[k][2].v, set[k].p.c_str(), 10);
  }
  oracle::Mpz r;
  return median_milliseconds(
      [&] {
        for (const auto& [x, q, p] : numbers) {
          mpz_powm(r.v, x.v, q.v, p.v);
          benchmark::DoNotOptimize(r.v);
        }
      },
      set.size(), seconds);
}

// The residue of every entry on both kernel sets (the vector ones where supported) against
// GMP's; false, with the entries on standard error, at the first that differs.
bool kernels_agree(const std::vector<Entries>& set) {
  for (const Entries& e : set) {
    const std::string expected = oracle::powm(e.x, e.q, e.p);
    calculate_portable(e);
    bool same = residue_text(exponent::result) == expected;
    if (bignum::vector_kernels_supported()) {
      const bignum::Kernels in_use = bignum::kernels_in_use();
      bignum::use_kernels(bignum::Kernels::Vector);
      calculate(e);
      bignum::use_kernels(in_use);
      same = same && residue_text(exponent::result) == expected;
    }
    if (!same) {
      std::fprintf(stderr, "residue differs from GMP's: x = %s q = %s p = %s\n", e.x.c_str(),
                   e.q.c_str(), e.p.c_str());
      return false;
    }
  }
  return true;
}

// Where and under what load the figures were taken: the processor's name and the load average
// of the last minute, on a machine shared with other work the first thing to look at when
// figures move.
std::string machine() {
  std::string name = "an unnamed processor";
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.starts_with("model name")) {
      name = line.substr(line.find(':') + 2);
      break;
    }
  }
  std::string load;
  if (std::ifstream("/proc/loadavg") >> load) name += " (load average " + load + " at the start)";
  return name;
}

// Three significant digits, as the tables show times and ratios.
std::string figure(double value) {
  if (value <= 0.0) return "–";
  char text[32];
  if (value >= 100.0) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    const int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(value))));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// The speed curve: p of every digit count from 1 to 255, x and q random of 255 digits

constexpr int kCurveTriples = 4;
constexpr int kCurveDigits = 255;
constexpr double kCurveSeconds = 0.01;  // per round

// p's top chunk (its leading 1 to 7 digits, as the chunks are cut from the lowest digit up)
// random, or the smallest a p of that many digits can have: a 1 followed by zeros, which is 1
// itself at 7k + 1 digits, where the trial divisor is 2 and a position takes up to 26 passes.
// The chunks below are random either way; a one-digit p is 2 to 9, or 2.
enum class TopChunk { Random, Smallest };
constexpr std::array<TopChunk, 2> kTopChunks = {TopChunk::Random, TopChunk::Smallest};
constexpr std::array<const char*, 2> kTopChunkNames = {"random", "smallest"};

std::string curve_modulus(std::mt19937_64& engine, int digits, TopChunk top) {
  if (digits == 1)
    return top == TopChunk::Random ? std::string(1, static_cast<char>('2' + engine() % 8)) : "2";
  if (top == TopChunk::Random) return random_digits(engine, digits);
  const int top_digits = (digits - 1) % 7 + 1;
  std::string text(static_cast<std::size_t>(digits), '0');
  text[0] = '1';
  for (auto k = static_cast<std::size_t>(top_digits); k < text.size(); ++k)
    text[k] = static_cast<char>('0' + engine() % 10);
  return text;
}

// The random kind draws as the summary's shapes do, from the same seed, so that at 255 digits
// its entries are the first of the summary's 255-digit shape.
std::vector<Entries> curve_entries(int digits, TopChunk top) {
  const int salt = top == TopChunk::Random ? digits : 1000 + digits;
  std::mt19937_64 engine(20'251'101 + static_cast<std::uint64_t>(salt));
  std::vector<Entries> set;
  for (int k = 0; k < kCurveTriples; ++k) {
    std::string x = random_digits(engine, kCurveDigits);
    std::string q = random_digits(engine, kCurveDigits);
    set.push_back({std::move(x), std::move(q), curve_modulus(engine, digits, top)});
  }
  return set;
}

struct CurvePoint {
  int digits;
  TopChunk top;
  std::vector<Entries> entries;
  double vector = 0.0, portable = 0.0, python = 0.0, gmp = 0.0;  // ms per calculation
};

std::string curve_name(const CurvePoint& point) {
  return std::string(kTopChunkNames[static_cast<std::size_t>(point.top)]) + "/" +
         std::to_string(point.digits);
}

// The rows of the table in the README: the small sizes, then pairs 7k, 7k + 1 (a full top chunk,
// then a one-digit one) across the range, and the largest p. The CSV file has every digit count.
bool in_readme_table(int digits) {
  static constexpr std::array<int, 30> rows = {1,   2,   3,   5,   7,   8,   14,  15,  21,  22,
                                               35,  36,  49,  50,  70,  71,  105, 106, 140, 141,
                                               175, 176, 210, 211, 238, 239, 252, 253, 254, 255};
  return std::find(rows.begin(), rows.end(), digits) != rows.end();
}

void write_curve_csv(const std::vector<CurvePoint>& points, const std::string& path) {
  std::ofstream csv(path);
  csv << "digits,top_chunk,vector_ms,portable_ms,python_ms,gmp_ms,vector_over_python,"
         "portable_over_python\n";
  char line[256];
  for (const CurvePoint& point : points) {
    std::snprintf(line, sizeof line, "%d,%s,%.6f,%.6f,%.6f,%.6f,%.4f,%.4f\n", point.digits,
                  kTopChunkNames[static_cast<std::size_t>(point.top)], point.vector, point.portable,
                  point.python, point.gmp, ratio(point.vector, point.python),
                  ratio(point.portable, point.python));
    csv << line;
  }
}

struct Worst {
  double ratio = 0.0;
  const CurvePoint* point = nullptr;
};

// The worst ratio to Python of one kernel set, over one kind of top chunk or both (all).
Worst worst_ratio(const std::vector<CurvePoint>& points, double CurvePoint::*kernels,
                  const TopChunk* kind) {
  Worst worst;
  for (const CurvePoint& point : points) {
    if (kind != nullptr && point.top != *kind) continue;
    const double r = ratio(point.*kernels, point.python);
    if (r > worst.ratio) worst = {r, &point};
  }
  return worst;
}

std::string worst_text(const Worst& worst) {
  if (worst.point == nullptr) return "not measured";
  return figure(worst.ratio) + " at " + std::to_string(worst.point->digits) +
         (worst.point->digits == 1 ? " digit (" : " digits (") +
         kTopChunkNames[static_cast<std::size_t>(worst.point->top)] + " top chunk)";
}

void write_curve_table(const std::vector<CurvePoint>& points, double run_seconds,
                       const std::string& path) {
  std::ofstream md(path);
  md << "Measured by `script/bench --curve` on " << machine() << ", one core; " << kCurveTriples
     << " seeded entry triples per row, x and q random of 255 digits; each "
     << "time the median of " << kRounds << " rounds of at least "
     << std::lround(kCurveSeconds * 1000) << " ms; the sweep took " << std::lround(run_seconds)
     << " s.\n\n";
  const bool vector = bignum::vector_kernels_supported();
  if (vector) {
    md << "Worst ratio to Python's `pow`: vector kernels "
       << worst_text(worst_ratio(points, &CurvePoint::vector, nullptr)) << ", portable kernels "
       << worst_text(worst_ratio(points, &CurvePoint::portable, nullptr)) << ".\n\n";
  } else {
    md << "This processor has no vector kernels. Worst ratio to Python's `pow`: portable kernels "
       << worst_text(worst_ratio(points, &CurvePoint::portable, nullptr)) << ".\n\n";
  }
  md << "Milliseconds per calculation; r = random top chunk of p, s = the smallest "
        "(1 followed by zeros; 1 itself at 7k + 1 digits).\n\n";
  md << "| p's digits | vector r | portable r | Python r | GMP r | vector / Python r | "
        "portable / Python r | vector s | portable s | Python s | GMP s | vector / Python s | "
        "portable / Python s |\n";
  md << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
    const CurvePoint& r = points[k];
    const CurvePoint& s = points[k + 1];
    if (!in_readme_table(r.digits)) continue;
    md << "| " << r.digits;
    for (const CurvePoint* point : {&r, &s}) {
      md << " | " << figure(point->vector) << " | " << figure(point->portable) << " | "
         << figure(point->python) << " | " << figure(point->gmp) << " | "
         << figure(ratio(point->vector, point->python)) << " | "
         << figure(ratio(point->portable, point->python));
    }
    md << " |\n";
  }
}

// Every point on both kernel sets, GMP and (afterwards, in one peer process) Python, into the
// CSV file and the README's table; prints the worst ratios.
int run_curve(const std::string& csv_path, const std::string& table_path) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<CurvePoint> points;
  for (int digits = 1; digits <= kCurveDigits; ++digits) {
    for (TopChunk top : kTopChunks)
      points.push_back({digits, top, curve_entries(digits, top)});
  }
  for (const CurvePoint& point : points) {
    if (!kernels_agree(point.entries)) return 1;
  }
  std::printf(
      "speed curve: %zu points, %d triples each, seeds 20251101 + digits (random top "
      "chunk), + 1000 + digits (smallest)\n",
      points.size(), kCurveTriples);
  const bool vector = bignum::vector_kernels_supported();
  // In batches of a few digit counts, Python's peer right after ours, so that a change in the
  // load of the machine moves both sides of a ratio alike.
  char options[64];
  std::snprintf(options, sizeof options, "--seconds %g --rounds %d", kCurveSeconds, kRounds);
  constexpr std::size_t kBatch = kTopChunks.size() * 4;  // 4 digit counts, a second or two
  for (std::size_t first = 0; first < points.size(); first += kBatch) {
    const std::size_t last = std::min(points.size(), first + kBatch);
    NamedSets sets;
    std::vector<std::string> names;
    names.reserve(last - first);
    for (std::size_t k = first; k < last; ++k) {
      CurvePoint& point = points[k];
      if (vector)
        point.vector = residuo_milliseconds(point.entries, bignum::Kernels::Vector, kCurveSeconds);
      point.portable =
          residuo_milliseconds(point.entries, bignum::Kernels::Portable, kCurveSeconds);
      point.gmp = gmp_milliseconds(point.entries, kCurveSeconds);
      names.push_back(curve_name(point));
    }
    for (std::size_t k = first; k < last; ++k)
      sets.emplace_back(names[k - first], &points[k].entries);
    const std::map<std::string, double> python = python_milliseconds(sets, options);
    for (std::size_t k = first; k < last; ++k) {
      const auto found = python.find(names[k - first]);
      if (found != python.end()) points[k].python = found->second;
    }
    if (points[last - 1].digits % 32 == 0 || last == points.size()) {
      std::printf("  up to %3d digits\n", points[last - 1].digits);
      std::fflush(stdout);
    }
  }
  const double run_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  write_curve_csv(points, csv_path);
  write_curve_table(points, run_seconds, table_path);
  std::printf("worst ratio to Python's pow, over both kinds of top chunk and by kind:\n");
  for (const auto& [name, kernels] :
       {std::pair{"vector", &CurvePoint::vector}, std::pair{"portable", &CurvePoint::portable}}) {
    if (kernels == &CurvePoint::vector && !vector) {
      std::printf("  vector   not supported here\n");
      continue;
    }
    std::printf("  %-8s %s", name, worst_text(worst_ratio(points, kernels, nullptr)).c_str());
    for (const TopChunk& kind : kTopChunks)
      std::printf("; %s", worst_text(worst_ratio(points, kernels, &kind)).c_str());
    std::printf("\n");
  }
  std::printf("speed curve: %.0f s, written to %s\n", run_seconds, csv_path.c_str());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The whole program through a pipe: many calculations in one run, the repeat question answered
// with S between them

struct PipeCase {
  std::string name;  // one word, for the Python peer
  std::string title;
  int calculations;
  std::vector<Entries> entries;
};

std::string small_number(std::mt19937_64& engine) {
  return std::to_string(2 + engine() % 98);
}

std::vector<PipeCase> pipe_cases() {
  std::vector<PipeCase> cases = {{"pipe255", "x, q, p of 255 digits", 400, {}},
                                 {"pipe255q2", "x, p of 255 digits, q = 2", 2000, {}},
                                 {"pipe2", "x, q, p of 1-2 digits", 4000, {}}};
  std::mt19937_64 engine(20'251'101 + 2000);
  for (PipeCase& c : cases) {
    for (int k = 0; k < c.calculations; ++k) {
      if (c.name == "pipe2") {
        std::string x = small_number(engine);
        std::string q = small_number(engine);
        c.entries.push_back({std::move(x), std::move(q), small_number(engine)});
      } else {
        std::string x = random_digits(engine, 255);
        std::string q = c.name == "pipe255q2" ? "2" : random_digits(engine, 255);
        c.entries.push_back({std::move(x), std::move(q), random_digits(engine, 255)});
      }
    }
  }
  return cases;
}

// Runs `program` with standard input from the file `input` and standard output into a pipe read
// here; returns the seconds from the start to its end and its output in `output`, or a negative
// time when it could not be started.
double run_program(const std::string& program, const std::string& input, std::string& output) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  std::vector<char*> arguments = {const_cast<char*>(program.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  output.clear();
  if (spawned == 0) {
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    waitpid(child, &status, 0);
  }
  close(pipe_ends[0]);
  if (spawned != 0) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The residues in the program's transcript: the digits after "RESIDUO :" and on the lines below
// it, up to the empty line (a long residue wraps at the screen's edge).
std::vector<std::string> transcript_residues(const std::string& output) {
  std::vector<std::string> residues;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("RESIDUO :")) continue;
    std::string digits = line.substr(9);
    while (std::getline(lines, line) && !line.empty())
      digits += line;
    std::erase(digits, ' ');
    residues.push_back(digits);
  }
  return residues;
}

std::string temporary_file(const std::string& text) {
  char path[] = "/tmp/residuo_bench_pipe_XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) return "";
  close(descriptor);
  std::ofstream(path) << text;
  return path;
}

// Median over kRounds runs of the seconds one run of the program takes on `input`; with `peer`,
// each run is followed by one round of Python's pow on its entries, whose median goes there, so
// that a change in the load of the machine moves both sides of the ratio alike.
double median_run_seconds(const std::string& program, const std::string& input, std::string& output,
                          const NamedSets* peer = nullptr, double* peer_milliseconds = nullptr) {
  std::array<double, kRounds> runs{};
  std::array<double, kRounds> peer_rounds{};
  for (int k = 0; k < kRounds; ++k) {
    runs[k] = run_program(program, input, output);
    if (peer == nullptr) continue;
    const std::map<std::string, double> python =
        python_milliseconds(*peer, "--seconds 0.2 --rounds 1");
    peer_rounds[k] = python.empty() ? 0.0 : python.begin()->second;
  }
  std::sort(runs.begin(), runs.end());
  std::sort(peer_rounds.begin(), peer_rounds.end());
  if (peer_milliseconds != nullptr) *peer_milliseconds = peer_rounds[kRounds / 2];
  return runs[kRounds / 2];
}

// Each case in one run of the program, its residues checked against GMP's; the time per
// calculation is the run's less the run on an empty input (start-up and end), over the number of
// calculations, beside the calculation alone in this process and Python's pow on the same
// numbers.
int run_pipe(const std::string& program, const std::string& table_path) {
  std::vector<PipeCase> cases = pipe_cases();
  std::string output;
  const std::string empty_input = temporary_file("");
  const double empty = median_run_seconds(program, empty_input, output);
  std::remove(empty_input.c_str());
  if (empty < 0.0) {
    std::fprintf(stderr, "pipe: cannot start %s\n", program.c_str());
    return 1;
  }
  const char* forced = std::getenv("RESIDUO_KERNELS");
  const bool portable = (forced != nullptr && std::string(forced) == "portable") ||
                        !bignum::vector_kernels_supported();
  const std::string kernels = portable ? "portable" : "vector";

  std::ofstream md(table_path);
  md << "Measured by `script/bench --pipe` on " << machine() << ", the " << kernels
     << " kernels; start-up and end (" << figure(1e3 * empty)
     << " ms, a run on an empty input) taken off. Milliseconds per calculation.\n\n"
     << "| entries | calculations in the run | whole program | the calculation alone | "
        "the rest | Python `pow` | program / Python |\n"
     << "|---|---:|---:|---:|---:|---:|---:|\n";
  std::printf(
      "\nwhole program through a pipe (%s kernels), ms per calculation; start-up and end "
      "%.2f ms taken off\n",
      kernels.c_str(), 1e3 * empty);
  std::printf("%-27s %6s %9s %9s %9s %9s %9s\n", "entries", "calcs", "program", "alone", "rest",
              "python", "/python");
  for (const PipeCase& c : cases) {
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      const Entries& e = c.entries[k];
      input += e.x + "\n" + e.q + "\n" + e.p + (k + 1 < c.entries.size() ? "\nS\n" : "\n\n");
      expected.push_back(oracle::powm(e.x, e.q, e.p));
    }
    const std::string input_path = temporary_file(input);
    const NamedSets peer_entries = {{c.name, &c.entries}};
    double peer = 0.0;
    const double seconds = median_run_seconds(program, input_path, output, &peer_entries, &peer);
    std::remove(input_path.c_str());
    if (transcript_residues(output) != expected) {
      std::fprintf(stderr, "pipe: the program's residues for %s differ from GMP's\n",
                   c.title.c_str());
      return 1;
    }
    const double whole = 1e3 * (seconds - empty) / c.calculations;
    const double alone = residuo_milliseconds(
        c.entries, portable ? bignum::Kernels::Portable : bignum::Kernels::Vector, 0.2);
    std::printf("%-27s %6d %9.4f %9.4f %9.4f %9.4f %9.2f\n", c.title.c_str(), c.calculations, whole,
                alone, whole - alone, peer, ratio(whole, peer));
    md << "| " << c.title << " | " << c.calculations << " | " << figure(whole) << " | "
       << figure(alone) << " | " << figure(whole - alone) << " | " << figure(peer) << " | "
       << figure(ratio(whole, peer)) << " |\n";
  }
  std::printf(
      "the rest: reading the three entries, drawing the screen and writing the transcript\n");
  return 0;
}

}  // namespace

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
      const int status = run_curve(options["--curve="], options["--curve-table="]);
      if (status != 0) return status;
    }
    return options.contains("--pipe=") ? run_pipe(options["--pipe="], options["--pipe-table="]) : 0;
  }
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
  NamedSets ran;
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    if (summary.milliseconds.contains("residuo/" + shapes[k].name))
      ran.emplace_back(shapes[k].name, &sets[k]);
  }
  const std::map<std::string, double> python = python_milliseconds(ran);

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
