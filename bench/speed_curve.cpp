// The speed curve: p of every digit count from 1 to 255, x and q random of 255 digits, for a
// random top chunk of p and for the smallest one, on both kernel sets, GMP and Python's pow.
#include "speed_curve.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "bignum/kernels.hpp"

namespace bench {
namespace {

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
     << " s; Python's `pow` on " << python_description() << ".\n\n";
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

}  // namespace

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
      "chunk), + 1000 + digits (smallest); Python's pow on %s\n",
      points.size(), kCurveTriples, python_description().c_str());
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

}  // namespace bench
