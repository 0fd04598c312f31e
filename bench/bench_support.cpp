/*
 * Backs the benchmarks with a counting operator new, seeded entries, checks against GMP and timers
 * for residuo, GMP and Python. A calculation leaves its residue in the shared exponent::result, so
 * callers read or compare it before starting the next one. The kernel selection is global too: the
 * functions that switch it note the one in use and put it back afterwards. Python's figures come
 * from a child process fed with a temporary file, and a figure of 0 stands for "not measured" from
 * the lookup through the ratios to the printed table.
 */
#include "bench_support.hpp"

#include <gmp.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

// Initialised before any constructor of a static object runs, so allocations made during start-up
// are counted as well.
long bench::allocations = 0;

void* operator new(std::size_t size) {
  ++bench::allocations;
  // malloc(0) may return null, which would look like exhausted memory here; asking for one byte
  // gives even an empty request its own address.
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

namespace bench {

// Needs a length of at least 1 and a lead from 0 to 9. Each digit costs one draw from the engine,
// the first included although it is overwritten below, and a lead of 0 costs one more. Changing
// the number of draws changes every later entry made from the same seed.
std::string random_digits(std::mt19937_64& engine, int length, int lead) {
  std::string text(static_cast<std::size_t>(length), '0');
  for (char& c : text)
    c = static_cast<char>('0' + engine() % 10);
  text[0] = static_cast<char>(lead != 0 ? '0' + lead : '1' + engine() % 9);
  return text;
}

void calculate(const Entries& e) {
  exponent::split_entries(e.x, e.q, e.p);
  exponent::power_modulo(exponent::extract_exponent_bits(), nullptr);
}

void calculate_portable(const Entries& e) {
  const bignum::Kernels in_use = bignum::kernels_in_use();
  bignum::use_kernels(bignum::Kernels::Portable);
  calculate(e);
  bignum::use_kernels(in_use);
}

std::string residue_text(const bignum::ChunkNumber& number) {
  return oracle::value_of(number, number.top);
}

bool kernels_agree(const std::vector<Entries>& set) {
  for (const Entries& e : set) {
    const std::string expected = oracle::powm(e.x, e.q, e.p);
    calculate_portable(e);
    // Compared at once, because the vector run below overwrites exponent::result.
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

void time_counting_allocations(benchmark::State& state, const std::vector<Entries>& set) {
  long allocated = 0;
  for ([[maybe_unused]] auto _ : state) {
    for (const Entries& e : set) {
      // The difference is taken around the calculation alone, so what the benchmark library
      // allocates between iterations stays out. The counter is the total over all iterations, not
      // an average.
      const long before = allocations;
      calculate(e);
      allocated += allocations - before;
      benchmark::DoNotOptimize(exponent::result.chunks.data());
    }
  }
  state.counters["allocs"] = static_cast<double>(allocated);
  per_calculation(state);
}

void per_calculation(benchmark::State& state) {
  // The rate is kCalculations times the iterations over the time, and kInvert turns it into
  // seconds per calculation: 1000 iterations in 4 s make 2000 calculations a second, shown as
  // 0.0005 s.
  state.counters["per_calc"] = benchmark::Counter(
      kCalculations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Summary::ReportRuns(const std::vector<Run>& reports) {
  for (const Run& run : reports) {
    // With repetitions the library also reports aggregates such as mean and median; these and
    // failed runs would otherwise overwrite a measured time.
    if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
    // The accumulated time is in seconds over all iterations: 0.5 s over 100 iterations is 5 ms
    // per iteration, and 0.625 ms for each of its 8 calculations.
    milliseconds[run.run_name.function_name] = 1e3 * seconds / kCalculations;
  }
  ConsoleReporter::ReportRuns(reports);
}

double milliseconds_of(const std::map<std::string, double>& figures, const std::string& name) {
  const auto found = figures.find(name);
  return found == figures.end() ? 0.0 : found->second;
}

namespace {

// The named entry sets with GMP's residues, as bench/python_pow.py reads them, in a temporary
// file that lives as long as the object.
class EntriesFile {
 public:
  explicit EntriesFile(const NamedSets& sets) {
    // mkstemp creates the file and replaces the X's in path_ with the name it chose, which the
    // stream below then opens again.
    const int descriptor = mkstemp(path_.data());
    if (descriptor < 0) {
      path_.clear();  // nothing to remove
      return;
    }
    close(descriptor);
    std::ofstream entries(path_);
    for (const auto& [name, set] : sets) {
      for (const Entries& e : *set)
        entries << name << ' ' << e.x << ' ' << e.q << ' ' << e.p << ' '
                << oracle::powm(e.x, e.q, e.p) << '\n';
    }
    written_ = static_cast<bool>(entries);
  }
  ~EntriesFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // A copy would remove the file in its destructor while the other object still names it.
  EntriesFile(const EntriesFile&) = delete;
  EntriesFile& operator=(const EntriesFile&) = delete;

  bool written() const { return written_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_ = "/tmp/residuo_bench_entries_XXXXXX";
  bool written_ = false;
};

// One run of bench/python_pow.py on the file, with `options`.
std::map<std::string, double> run_python(const EntriesFile& file, const std::string& options) {
  std::map<std::string, double> milliseconds;
  if (!file.written()) return milliseconds;
  const std::string command =
      python_interpreter() + " '" RESIDUO_PYTHON_PEER "' " + options + " < '" + file.path() + "'";
  if (FILE* peer = popen(command.c_str(), "r")) {
    char name[64] = {};
    char value[64] = {};
    // The width 63 leaves room for the terminating zero in the 64-byte buffers.
    while (std::fscanf(peer, "%63s %63s", name, value) == 2) {
      char* end = nullptr;
      const double parsed = std::strtod(value, &end);
      // Accepts a value only when strtod consumed all of it, so a word or "1.5x" ends the reading.
      if (end == value || *end != '\0') break;
      milliseconds[name] = parsed;
    }
    // A child that exits with an error voids the figures it had already printed.
    if (pclose(peer) != 0) milliseconds.clear();
  }
  if (milliseconds.empty())
    std::fprintf(stderr, "python pow: not measured (%s)\n", command.c_str());
  return milliseconds;
}

void calculate_all(const std::vector<Entries>& set) {
  for (const Entries& e : set) {
    calculate(e);
    benchmark::DoNotOptimize(exponent::result.chunks.data());
  }
}

}  // namespace

std::map<std::string, double> python_milliseconds(const NamedSets& sets,
                                                  const std::string& options) {
  // The temporary EntriesFile lives until the end of this return expression, so the file is there
  // while the child reads it and gone afterwards.
  return run_python(EntriesFile(sets), options);
}

double ratio(double numerator, double denominator) {
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

std::string python_interpreter() {
  const char* chosen = std::getenv("RESIDUO_PYTHON");
  // A variable set to the empty string counts as unset.
  if (chosen != nullptr && *chosen != '\0') return chosen;
  constexpr const char* kDebianPython = "/usr/bin/python3";
  return access(kDebianPython, X_OK) == 0 ? kDebianPython : "python3";
}

std::string python_description() {
  const std::string interpreter = python_interpreter();
  const std::string command = interpreter +
                              " -c 'import platform, sys; print(sys.executable + \", Python \" + "
                              "platform.python_version())' 2>/dev/null";
  std::string description;
  if (FILE* child = popen(command.c_str(), "r")) {
    char line[512] = {};
    // Only the first line is kept; fgets leaves its newline in place, which the loop below strips.
    if (std::fgets(line, sizeof line, child) != nullptr) description = line;
    if (pclose(child) != 0) description.clear();
  }
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
    description.pop_back();
  return description.empty() ? interpreter + ", not found" : description;
}

double residuo_milliseconds(const std::vector<Entries>& set, bignum::Kernels kernels,
                            double seconds) {
  const bignum::Kernels in_use = bignum::kernels_in_use();
  bignum::use_kernels(kernels);
  const double milliseconds = median_milliseconds([&] { calculate_all(set); }, set.size(), seconds);
  bignum::use_kernels(in_use);
  return milliseconds;
}

TurnRatios ratios_in_turns(const std::string& name, const std::vector<Entries>& set) {
  char options[64];
  std::snprintf(options, sizeof options, "--seconds %g", kTurnSeconds);
  // Written once: every turn's Python child reads the same file.
  const EntriesFile entries({{name, &set}});
  std::array<double, kTurns> ratios{};
  for (double& turn : ratios) {
    const double ours = round_milliseconds([&] { calculate_all(set); }, set.size(), kTurnSeconds);
    const double peer = milliseconds_of(run_python(entries, options), name);
    // One missing figure gives up all turns: the result is all zeros, and the division below never
    // sees a zero.
    if (peer == 0.0) return {};
    turn = ours / peer;
  }
  std::sort(ratios.begin(), ratios.end());
  // With 7 sorted turns the median is index 3, with three ratios on either side.
  return {ratios[kTurns / 2], ratios.front(), ratios.back()};
}

double gmp_milliseconds(const std::vector<Entries>& set, double seconds) {
  // The decimal strings are converted before the clock starts, so only mpz_powm is timed, whereas
  // calculate() starts from the strings each time.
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

std::string machine() {
  std::string name = "an unnamed processor";
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.starts_with("model name")) {
      // Skips the colon and the space after it; the first processor's entry speaks for all.
      name = line.substr(line.find(':') + 2);
      break;
    }
  }
  std::string load;
  // The first field of /proc/loadavg is the one-minute average; if it can't be read, the name
  // stands alone.
  if (std::ifstream("/proc/loadavg") >> load) name += " (load average " + load + " at the start)";
  return name;
}

std::string figure(double value) {
  if (value <= 0.0) return "–";
  char text[32];
  if (value >= 100.0) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    // The decimals follow from the power of ten: 12.34 has floor(log10) 1 and gets one decimal,
    // "12.3"; 0.01234 has -2 and gets four, "0.0123".
    const int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(value))));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  }
  return text;
}

}  // namespace bench
