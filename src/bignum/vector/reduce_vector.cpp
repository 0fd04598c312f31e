// The faster form of reduce_modulo_p with AVX2 and FMA: the very passes, trial quotients and
// corrections of the plain steps (reduce.cpp), with each position's passes found ahead of its
// chunks and subtracted from them in one sweep.
//
// Passes found ahead. A pass at position j needs only the two top chunks R[j] and R[j - 1] it
// leaves for the next trial, and those follow from a few numbers without the chunks below. Let
// the running remainder be the sum of e[k] * 10^(7k), where e[k] is the chunk R[k] as the window
// last held it, less the subtractions since then that fall on it: u * M[k] for every pass, M the
// pass's multiplier of chunk k (P[k - s]). The e[k] are integers, not digits: they can be far
// below 0. Then, with B = 10^7,
//   R[j] * B + R[j - 1] = top + floor(F),
//   top = e[j] * B + e[j - 1] (and what sits above: the exact integer sum of e[k] * B^(k - j + 1)
//         over k >= j - 1),
//   F   = e[j - 2] / B + e[j - 3] / B^2 + (the chunks below, each over a further B).
// A pass changes top by u times a constant of its kind of trial, exactly (an FMA whose integer
// result is below 2^53), and F by u times another; `fraction` follows F as
// e[j - 2] / B + e[j - 3] / B^2 with the rest of F left out. Whenever `fraction` lies clear of
// an integer, floor(F) is its floor, the pass's trial value top + floor(F) is exact, and the next
// trial follows from it in a few operations. Otherwise (a few times in a million passes, and
// whenever the chunks below are zeros) the pending subtractions are swept into the chunks first
// and the trial value read from them: the rows are then digits, F lies in 0..1 and its floor is 0.
//
// Positions. The passes of a position add up their quotients in two sums, U1 of the one-chunk
// trials and U2 of the two-chunk trials. When the position is done, the next position's top and
// fraction are formed from the window's chunks as they are, less what U1 and U2 take from them,
// and the sweep that subtracts them from the window waits for the next pass, after its trial:
// the next position's passes need not wait for the sweep, and the one after next reads the
// chunks it leaves. That sweep takes one level of carries only (carry_sweep), so that the chunks
// stay integers from -3 * 10^7 - 3 to 10^7 - 1 rather than digits; the sweeps for a trial value,
// for the test hook and at the end of the main loop take both levels and leave digits. The
// window, its sweeps and its moves are in reduction_window.hpp.
//
// Passes of a position. Here T >= 1 (a p of one chunk takes the portable reduction), so the trial
// divisor d = P[T] + 1 lies in 2..B and p >= (d - 1) * B^T. A one-chunk trial (R[j] >= d) takes
// u = floor(R[j] / d) times p * B^(j - T) >= u * (d - 1) * B^j, which leaves R[j] at most
// R[j] - u * (d - 1) = u + r, r = R[j] - u * d <= d - 1; since d >= 2 and u >= 1,
// 2 * (u + r) <= u * d + r + 1 = R[j] + 1, so R[j] falls to ceil(R[j] / 2) or less: from B - 1 or
// less to below 2 <= d in ceil(log2(B - 1)) = 24 passes at most. A two-chunk trial (R[j] < d) on
// t = R[j] * B + R[j - 1] < d * B takes u = floor(t / d) <= B - 1 times p * B^(j - T - 1), which
// leaves t at most u + r <= B + d - 2 by the same steps (so R[j] <= 1 < d: no one-chunk trial
// follows), and a second one leaves at most ceil((B + d - 2) / 2) <= B - 1, R[j] = 0: the
// position is done. So a position takes at most kMostPasses = 24 + 2 = 26 passes, and its
// quotients add up to at most B - 1 over its one-chunk trials (each takes u * (d - 1) >= u from
// R[j]) and below 2 * B over its two-chunk trials (B - 1, then (B + d - 2) / d <= B / 2 + 1).
//
// Exactness of `fraction`. The subtractions pending on a chunk, this position's and the one
// before's, come to at most kMostPending = 2 * (3 * B - 1) * (B - 1) < 6 * 10^14, so every e[k]
// lies within kMostExcess = kMostPending + 3 * B + 3 < 6.1 * 10^14 of 0 (3 * B + 3: the least
// carried chunk, reduction_window.hpp). The part of F left out, the chunks from j - 4 down over
// B^3 and more, is then at most kMostExcess / (B^3 - B^2) < 6.1 * 10^-7 in magnitude. The
// roundings: forming `fraction` from e[j - 2] and e[j - 3] (`fraction` below kMostExcess / B,
// under 2^26) costs the rounding of 1 / B (2^-53 relative) times e[j - 2] / B, that of the
// product e[j - 3] / B^2, and half a unit of a double below 2^26, 2^-28: under 1.1 * 10^-8. Each
// pass's update costs u times a constant rounded to 2^-52 relative (u below 3 * B, the constant
// below 1) and one rounding of a value below 2^26, under 1.1 * 10^-8, and a position takes at
// most 26 passes: under 2.9 * 10^-7. Altogether `fraction` is within kFractionBudget
// < 9.1 * 10^-7 < 2^-20 of F, so when it lies at least 2^-20 from an integer, F has the same
// floor. (The test takes `fraction` less its floor, which is exact, or rounds up to 1 and fails
// the test.) The constants below check these bounds when the code is built, and a debug build
// checks at every pass the pass count, the quotient sums, and `fraction` against F.
//
// The trial quotient from the trial value t = R[j] * B + R[j - 1]: for the two-chunk trial
// floor(t / d), exact by chunk_division.hpp (t < d * B); for the one-chunk trial
// floor(R[j] / d) = floor(t / (d * B)) (R[j - 1] < B), the same floor quotient by D = d * B. It
// is exact too: t * (1 / D) - offset, rounded once by the FMA, is off by at most
// (t / D) * 2^-52 + 2^-54 < (B / d) * 2.3 * 10^-16 + 5.6 * 10^-17 (t < B^2), and
// t / D - 1/2 + 1/(2D) stays 1/(2D) away from the halves around the quotient: twice D times the
// error is below 2 * B^2 * 2.3 * 10^-16 + 2 * 10^14 * 5.6 * 10^-17 = 0.058 < 1.
//
// Two reductions, a multiplication's and the next squaring's, run in lockstep, each pass of one
// beside a pass of the other in the two halves of the same registers (Lanes): each still takes
// exactly its own passes, and a reduction whose main loop is over takes quotient 0.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bignum/chunk_number.hpp"
#include "bignum/final_correction.hpp"
#include "bignum/vector/reduction_window.hpp"
#include "bignum/vector/vector_chunks.hpp"
#include "bignum/vector/vector_kernels.hpp"
#include "bignum/vector/vector_lanes.hpp"

namespace bignum {
namespace {

constexpr double kInverseBase = 1.0 / kChunkBase;
constexpr double kInverseBaseSquared = 1.0 / (kChunkBase * kChunkBase);
// How far `fraction` must lie from an integer for its floor to be F's (see above).
constexpr double kFractionMargin = 1.0 / (1 << 20);

// The bounds `fraction` rests on (see above). The passes a position takes:
constexpr int halvings_to_one(long long value) {
  int halvings = 0;
  for (; value > 1; ++halvings)
    value = (value + 1) / 2;
  return halvings;
}
constexpr int kMostOneChunkPasses = halvings_to_one(static_cast<long long>(kChunkBase) - 1);
constexpr int kMostTwoChunkPasses = 2;
constexpr int kMostPasses = kMostOneChunkPasses + kMostTwoChunkPasses;
static_assert(kMostPasses == 26);
// How far from 0 the e[k] may lie, and the part of F left out.
constexpr double kMostPending = 2.0 * kMostQuotientSum * (kChunkBase - 1.0);
constexpr double kMostExcess = kMostPending - kLeastCarriedChunk;
constexpr double kLeftOut = kMostExcess / (kChunkBase * kChunkBase * (kChunkBase - 1.0));
// The roundings: relative, and absolute for a value below 2^26.
constexpr double kRelativeRounding = 1.0 / 9'007'199'254'740'992.0;  // 2^-53
constexpr double kRoundingBelow2To26 = 1.0 / (1 << 28);
constexpr double kMostFraction = kMostExcess / kChunkBase * (1.0 + 1.0 / kChunkBase);
static_assert(kMostFraction < 1 << 26, "`fraction` must stay below 2^26");
constexpr double kFormingError = kMostExcess / kChunkBase * kRelativeRounding +
                                 kMostExcess * kInverseBaseSquared * 2.0 * kRelativeRounding +
                                 kRoundingBelow2To26;
constexpr double kPassError = kMostQuotientSum * 2.0 * kRelativeRounding + kRoundingBelow2To26;
constexpr double kFractionBudget = kLeftOut + kFormingError + kMostPasses * kPassError;
static_assert(kFractionBudget < kFractionMargin,
              "`fraction` must stay within the margin of F over a position's passes");

// What the passes of N reductions (1 or 2) work on: lanes 0 and 1 the first's, lanes 2 and 3 the
// second's, so that each instruction of a pass serves both; it stays in registers.
template <int N>
struct Lanes {
  using Vector = typename LaneVector<N>::type;
  Vector trial;         // R[j] * B + R[j - 1] in both lanes, exact: the next pass's trial value
  Vector top_fraction;  // [top, fraction]: the exact integer part of the trial value, and F
                        // to within 2^-20
  Vector sums;          // [U1, U2]: the sums of the position's quotients of one-chunk trials and
                        // of two-chunk trials not yet swept into the window
  Vector running;       // all ones in the lanes of a reduction whose main loop goes on
};

VECTOR_INLINE double low(__m128d pair) {
  return _mm_cvtsd_f64(pair);
}
VECTOR_INLINE double high(__m128d pair) {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
}

// The constants of a pass: what the two kinds of trial subtract from the nearest chunks.
struct Trial {
  double near[5];  // the multipliers of R[j], R[j - 1], ..., R[j - 4]
};
std::array<Trial, 2> trials;
// The constants of a pass, for the four lanes of Lanes.
struct LaneConstants {
  alignas(32) double one_chunk_divisor[4];  // d * B: the least trial value of one-chunk trials
  alignas(32) double inverses[4];  // of the two-chunk and the one-chunk divisor, side by side
  alignas(32) double offsets[4];   // and their floor quotient offsets (chunk_division.hpp)
  // The same, each in every lane.
  alignas(32) double two_chunk_inverses[4];
  alignas(32) double one_chunk_inverses[4];
  alignas(32) double two_chunk_offsets[4];
  alignas(32) double one_chunk_offsets[4];
  // What a quotient of 1 takes from [top, fraction] and adds to [U1, U2], by kind of trial.
  alignas(32) double two_chunk_steps[4];
  alignas(32) double one_chunk_steps[4];
  alignas(32) double two_chunk_counts[4];
  alignas(32) double one_chunk_counts[4];
  // The bounds of what [top, fraction] less its floor may be for the trial value to be exact.
  alignas(32) double least_parts[4];
  alignas(32) double most_parts[4];
  alignas(32) double bases[4];  // 10^7
};
LaneConstants lane_constants;

template <int N>
VECTOR_INLINE typename LaneVector<N>::type constant(const double (&values)[4]) {
  return lane::load<N>(values);
}

std::array<double, kChunkSlots> multipliers_p{};
int multipliers_top = -1;
int multipliers_rows = 0;

// The one-chunk trial subtracts P[T - k] from R[j - k], the two-chunk one P[T + 1 - k]; 0 outside
// p.
double multiplier_of(const ChunkNumber& p, TrialKind kind, int k) {
  const int i = p.top - k + (kind == kTwoChunks ? 1 : 0);
  return i >= 0 && i <= p.top ? p[i] : 0.0;
}

// The final correction's divisors for the current p (finish).
CorrectionDivisors correction{};
ValueCorrection value_correction{};

void prepare_trials(const ChunkNumber& p) {
  correction = correction_divisors(p);
  if (p.top == kTopOfValueCorrection) value_correction = value_correction_of(p);
  const double d = p[p.top] + 1.0;
  LaneConstants& c = lane_constants;
  for (const TrialKind kind : {kTwoChunks, kOneChunk}) {
    Trial& trial = trials[kind];
    for (int k = 0; k < 5; ++k)
      trial.near[k] = multiplier_of(p, kind, k);
    const Divisor divisor = divisor_of(kind == kOneChunk ? d * kChunkBase : d);
    // The top step exact: below 10^14.
    const double top_step = trial.near[0] * kChunkBase + trial.near[1];
    const double fraction_step = (trial.near[2] * kChunkBase + trial.near[3]) * kInverseBaseSquared;
    double* const steps = kind == kOneChunk ? c.one_chunk_steps : c.two_chunk_steps;
    double* const counts = kind == kOneChunk ? c.one_chunk_counts : c.two_chunk_counts;
    for (int lane = 0; lane < 4; ++lane) {
      (kind == kOneChunk ? c.one_chunk_inverses : c.two_chunk_inverses)[lane] = divisor.inverse;
      (kind == kOneChunk ? c.one_chunk_offsets : c.two_chunk_offsets)[lane] = divisor.offset;
    }
    for (int lane = 0; lane < 4; lane += 2) {
      c.inverses[lane + kind] = divisor.inverse;
      c.offsets[lane + kind] = divisor.offset;
      steps[lane] = top_step;
      steps[lane + 1] = fraction_step;
      counts[lane] = kind == kOneChunk ? 1.0 : 0.0;
      counts[lane + 1] = kind == kOneChunk ? 0.0 : 1.0;
    }
  }
  for (int lane = 0; lane < 4; ++lane) {
    c.one_chunk_divisor[lane] = d * kChunkBase;
    c.least_parts[lane] = lane % 2 == 0 ? 0.0 : kFractionMargin;
    c.most_parts[lane] = lane % 2 == 0 ? 0.0 : 1.0 - kFractionMargin;
    c.bases[lane] = kChunkBase;
  }
}

// The multipliers and trial constants made for p, with m rows.
__attribute__((noinline)) void make_multipliers(const ChunkNumber& p, int m) {
  const int top_p = p.top;
  multipliers_top = top_p;
  multipliers_rows = m;
  for (int i = 0; i <= top_p; ++i)
    multipliers_p[static_cast<std::size_t>(i)] = p[i];
  // Window index x holds R[j - (4m - 1) + x].
  for (int x = 0; x < 4 * m; ++x) {
    for (const TrialKind kind : {kTwoChunks, kOneChunk})
      trial_multipliers[kind].rows[x % m][x / m] = multiplier_of(p, kind, 4 * m - 1 - x);
  }
  prepare_trials(p);
}

// True when chunks 0..top of a and b have the same bits, compared four at a time: a chunk 0.0
// where -0.0 was (never stored) only counts as a change.
VECTOR_INLINE bool same_chunks(const double* a, const double* b, int top) {
  int i = 0;
  for (; i + 3 <= top; i += 4) {
    const __m256i equal =
        _mm256_cmpeq_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
    if (_mm256_movemask_pd(_mm256_castsi256_pd(equal)) != 0b1111) return false;
  }
  for (; i <= top; ++i) {
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
  }
  return true;
}

// Makes them only when p or m differ from the last reduction's, as they do once a calculation.
// (Compared here, not by memcmp: with no call on the way the dispatch to the reduction keeps its
// arguments in their registers.)
VECTOR_INLINE void prepare_multipliers(const ChunkNumber& p, int m) {
  if (multipliers_top != p.top || multipliers_rows != m ||
      !same_chunks(multipliers_p.data(), p.chunks.data(), p.top)) {
    make_multipliers(p, m);
  }
}

// top, fraction and trial of reduction r from the window's chunks, all digits, with nothing
// pending: F then lies in 0..1, its floor is 0, and the trial value is top itself.
template <int m, int r, int N>
VECTOR_INLINE void read_trial(Row* rows, Lanes<N>& lanes) {
  const double top = std::fma(chunk_below_top<m>(rows, 0), kChunkBase, chunk_below_top<m>(rows, 1));
  const double fraction = std::fma(chunk_below_top<m>(rows, 2), kInverseBase,
                                   chunk_below_top<m>(rows, 3) * kInverseBaseSquared);
  lanes.top_fraction = lane::with_pair<r>(lanes.top_fraction, _mm_setr_pd(top, fraction));
  lanes.trial = lane::with_pair<r>(lanes.trial, _mm_set1_pd(top));
}

// Sweeps the pending quotients of reduction r into its window and reads its trial value from the
// chunks.
template <int m, int r, int N>
VECTOR_INLINE void flush(Window& w, const Place& at, Lanes<N>& lanes) {
  Row* const rows = w.rows + at.base;
  const __m128d sums = lane::pair_of<r>(lanes.sums);
  sweep<m>(rows, low(sums), high(sums));
  lanes.sums = lane::with_pair<r>(lanes.sums, _mm_setzero_pd());
  read_trial<m, r>(rows, lanes);
}

// The trial values top + floor(fraction); a bit (1 or 3) for each reduction whose main loop goes
// on but whose fraction lies too near an integer for its floor to be floor(F). (floor(top) is
// top, an integer, and top less it 0, which passes.)
template <int N>
VECTOR_INLINE int take_trials(Lanes<N>& lanes) {
  using V = typename Lanes<N>::Vector;
  const LaneConstants& c = lane_constants;
  const V whole = lane::floor(lanes.top_fraction);
  lanes.trial = lane::add(whole, lane::swapped(whole));
  const V part = lane::sub(lanes.top_fraction, whole);
  const V clear = lane::both(lane::compare<_CMP_GE_OQ>(part, constant<N>(c.least_parts)),
                             lane::compare<_CMP_LE_OQ>(part, constant<N>(c.most_parts)));
  return lane::signs(lane::but_not(lanes.running, clear));
}

// Starts a reduction of chunks 0..n of `from` into target, with the window the stretch ending at
// position max(n, T + 1). The chunks below the window come from `from` as the window moves down,
// and the remainder, which the window holds whole at the end (chunks 0..T + 1), is stored into
// target; the chunks of target's old number above them are cleared here. Only a test that
// observes the passes sees target before that: it then gets the chunks of `from` at once with
// zeros above, as the plain steps' first step leaves it, and every store clears the chunks above
// the window again.
VECTOR_INLINE void take_target(Window& w, const ChunkNumber& from, int n, int top_p,
                               ChunkNumber& target, bool observed) {
  const int old_top = target.top;
  if (observed) {
    for (int k = n; k >= 0; --k)
      target[k] = from[k];
    if (old_top > n) vector::zero_chunks(target.chunks.data(), n + 1, old_top + 1);
  } else if (old_top > top_p + 1) {
    vector::zero_chunks(target.chunks.data(), top_p + 2, old_top + 1);
  }
  w.observed = observed;
  w.source = &from;
  w.target = &target;
  w.n = n;
  w.top_p = top_p;
}

template <int m, int r, int N>
VECTOR_INLINE Place start(Window& w, const ChunkNumber& from, int n, int top_p, ChunkNumber& target,
                          bool observed, Lanes<N>& lanes) {
  take_target(w, from, n, top_p, target, observed);
  Place at{};
  at.base = kBufferRows - m;
  at.j = n > top_p ? n : top_p + 1;
  at.running = n > top_p;
  const int first = at.j - (4 * m - 1);
  // The window's chunks of `from`, with zeros where the stretch reaches below chunk 0 or above n.
  const bool inside = first >= 0 && at.j <= n;
  const auto chunk_at = [&from, n, first, inside](int g, int lane) {
    const int chunk = first + lane * m + g;
    return inside || (chunk >= 0 && chunk <= n) ? from[chunk] : 0.0;
  };
  // Each row in one store, which the sweeps' reads of the whole row take at once.
  for (int g = 0; g < m; ++g) {
    _mm256_store_pd(w.rows[at.base + g],
                    _mm256_setr_pd(chunk_at(g, 0), chunk_at(g, 1), chunk_at(g, 2), chunk_at(g, 3)));
  }
  read_trial<m, r>(w.rows + at.base, lanes);
  const __m128d running = at.running ? _mm_castsi128_pd(_mm_set1_epi64x(-1)) : _mm_setzero_pd();
  lanes.running = lane::with_pair<r>(lanes.running, running);
  return at;
}

// Shows the chunks after a pass to the test hook: the window with the pending quotients swept
// into a copy of it.
template <int m>
VECTOR_OBSERVED void show(Window& w, const Row* window, int j, __m128d sums, double quotient) {
  alignas(32) Row rows[m];
  for (int g = 0; g < m; ++g) {
    for (int lane = 0; lane < 4; ++lane)
      rows[g][lane] = window[g][lane];
  }
  sweep<m>(rows, low(sums), high(sums));
  store<m>(w, rows, j);
  reduction_pass_observer(*w.target, j, quotient);
}

// The sums of reduction r's quotients at the position it has done, taken from the lanes: they
// and its count of passes start again from 0 for the next position.
struct PositionSums {
  double one_chunks;
  double two_chunks;
};
template <int r, int N>
VECTOR_INLINE PositionSums take_position_sums(Lanes<N>& lanes, int& passes) {
  const __m128d sums = lane::pair_of<r>(lanes.sums);
  const PositionSums taken{low(sums), high(sums)};
  assert(taken.one_chunks <= kMostOneChunkSum && taken.two_chunks <= kMostTwoChunkSum);
  passes = 0;
  lanes.sums = lane::with_pair<r>(lanes.sums, _mm_setzero_pd());
  return taken;
}

// Reduction r's main loop is over, at position T + 1.
template <int r, int N>
VECTOR_INLINE void stop_running(bool& running, Lanes<N>& lanes) {
  running = false;
  lanes.running = lane::with_pair<r>(lanes.running, _mm_setzero_pd());
}

// Reduction r's position is done. The next position's top and fraction come from the chunks as
// they are, less what this position's quotients take from them; those are swept into the window
// later, in the next pass, after its trial. At position T + 1 the main loop is over instead.
template <int m, int r, int N>
VECTOR_INLINE void next_position(Window& w, Place& at, Lanes<N>& lanes) {
  Row* const rows = w.rows + at.base;
  const auto [one_chunks, two_chunks] = take_position_sums<r>(lanes, at.passes);
  if (at.j == w.top_p + 1) {
    sweep<m>(rows, one_chunks, two_chunks);
    stop_running<r>(at.running, lanes);
    return;
  }
  double e[5];
#pragma GCC unroll 5
  for (int k = 0; k < 5; ++k) {
    e[k] = std::fma(-two_chunks, trials[kTwoChunks].near[k],
                    std::fma(-one_chunks, trials[kOneChunk].near[k], chunk_below_top<m>(rows, k)));
  }
  // R[j] is 0 now, so e[j] * B^2 + e[j - 1] * B + e[j - 2] is below 10^14 + 6 * 10^7 and
  // e[j] * B + e[j - 1] is below 4 * 10^7 (e[j - 2] > -3 * 10^14): both FMAs are exact.
  lanes.top_fraction = lane::with_pair<r>(
      lanes.top_fraction, _mm_setr_pd(std::fma(std::fma(e[0], kChunkBase, e[1]), kChunkBase, e[2]),
                                      std::fma(e[3], kInverseBase, e[4] * kInverseBaseSquared)));
  at.due_one_chunks = one_chunks;
  at.due_two_chunks = two_chunks;
  at.sweep_due = true;
}

// What a pass leaves to do for reduction r after the trials: the sweep due from the position
// before, the test hook, and the sweep for a trial value too near to tell.
template <int m, int r, int N>
VECTOR_INLINE void after_trial(std::array<Place, 2>& places, Lanes<N>& lanes,
                               typename Lanes<N>::Vector quotient, bool observed, int unclear) {
  Place& at = places[r];
#ifndef NDEBUG
  if (at.running) ++at.passes;
  assert(at.passes <= kMostPasses);
#endif
  if (at.sweep_due) catch_up<m>(windows[r], at);
  if (observed && at.running) {
    show<m>(windows[r], windows[r].rows + at.base, at.j, lane::pair_of<r>(lanes.sums),
            low(lane::pair_of<r>(quotient)));
  }
  if ((unclear & (2 << (2 * r))) != 0) [[unlikely]]
    flush<m, r>(windows[r], at, lanes);
}

// After the moves to the next positions: the sweep for a trial value too near to tell, with the
// sweep due first.
template <int m, int r, int N>
VECTOR_INLINE void after_move(std::array<Place, 2>& places, Lanes<N>& lanes, int unclear) {
  if ((unclear & (2 << (2 * r))) == 0) return;
  if (places[r].sweep_due) catch_up<m>(windows[r], places[r]);
  flush<m, r>(windows[r], places[r], lanes);
}

// One pass of each of the N reductions whose main loop goes on, as the plain steps take it, side by
// side in the lanes.
// The trial part of a pass: the quotients from the trial values, and what they take from
// [top, fraction] and add to [U1, U2]. Returns the quotients.
template <int N>
VECTOR_INLINE typename Lanes<N>::Vector take_quotients(Lanes<N>& lanes) {
  using V = typename Lanes<N>::Vector;
  const LaneConstants& c = lane_constants;
  const V t = lanes.trial;
  if constexpr (N == 1) {
    // One reduction, whose main loop goes on: the kind of trial taken by a branch, which the
    // processor guesses right nearly always (a run of one-chunk trials at the start of a position
    // where p's top chunk is small, two-chunk trials otherwise), so that the quotient does not
    // wait for the comparison.
    V quotient;
    if (_mm_comige_sd(t, _mm_load_sd(c.one_chunk_divisor)) != 0) {
      quotient = lane::nearest(
          lane::fmsub(t, constant<N>(c.one_chunk_inverses), constant<N>(c.one_chunk_offsets)));
      lanes.top_fraction =
          lane::fnmadd(quotient, constant<N>(c.one_chunk_steps), lanes.top_fraction);
      lanes.sums = lane::fmadd(quotient, constant<N>(c.one_chunk_counts), lanes.sums);
    } else {
      quotient = lane::nearest(
          lane::fmsub(t, constant<N>(c.two_chunk_inverses), constant<N>(c.two_chunk_offsets)));
      lanes.top_fraction =
          lane::fnmadd(quotient, constant<N>(c.two_chunk_steps), lanes.top_fraction);
      lanes.sums = lane::fmadd(quotient, constant<N>(c.two_chunk_counts), lanes.sums);
    }
    return quotient;
  }
  // R[j] >= d: the one-chunk trial. (Hidden from the compiler, which would otherwise turn the
  // blends on it into integer comparisons on the way.)
  V one_chunk = lane::compare<_CMP_GE_OQ>(t, constant<N>(c.one_chunk_divisor));
  asm("" : "+x"(one_chunk));
  // Both trials' quotients at once, [two-chunk, one-chunk], and the right one in both lanes. A
  // reduction whose main loop is over takes nothing: its steps are 0.
  const V guesses = lane::fmsub(t, constant<N>(c.inverses), constant<N>(c.offsets));
  const V quotient = lane::nearest(
      lane::blend(lane::first_twice(guesses), lane::second_twice(guesses), one_chunk));
  const V steps = lane::both(
      lane::blend(constant<N>(c.two_chunk_steps), constant<N>(c.one_chunk_steps), one_chunk),
      lanes.running);
  const V counts = lane::both(
      lane::blend(constant<N>(c.two_chunk_counts), constant<N>(c.one_chunk_counts), one_chunk),
      lanes.running);
  lanes.top_fraction = lane::fnmadd(quotient, steps, lanes.top_fraction);
  lanes.sums = lane::fmadd(quotient, counts, lanes.sums);
  return quotient;
}

// The position is done in the lanes of these reductions: R[j] is 0.
template <int N>
VECTOR_INLINE int positions_done(const Lanes<N>& lanes) {
  return lane::signs(lane::both(
      lane::compare<_CMP_LT_OQ>(lanes.trial, constant<N>(lane_constants.bases)), lanes.running));
}

template <int m, int N>
VECTOR_INLINE void pass(std::array<Place, 2>& places, Lanes<N>& lanes, bool observed) {
  const typename Lanes<N>::Vector quotient = take_quotients(lanes);
  // The next trial values first, then the work that waits.
  const int unclear = take_trials(lanes);
  after_trial<m, 0>(places, lanes, quotient, observed, unclear);
  if constexpr (N == 2) after_trial<m, 1>(places, lanes, quotient, observed, unclear);
  const int done = positions_done(lanes);
  if (done == 0) return;
  if ((done & 0b0001) != 0) next_position<m, 0>(windows[0], places[0], lanes);
  if constexpr (N == 2) {
    if ((done & 0b0100) != 0) next_position<m, 1>(windows[1], places[1], lanes);
  }
  const int unclear_next = take_trials(lanes);
  if (unclear_next != 0) [[unlikely]] {
    after_move<m, 0>(places, lanes, unclear_next);
    if constexpr (N == 2) after_move<m, 1>(places, lanes, unclear_next);
  }
}

// Chunk i of the remainder in a window at position T + 1: window index 4m - 2 - T + i.
template <int m>
inline double& remainder_chunk(Row* rows, int top_p, int i) {
  const int x = 4 * m - 2 - top_p + i;
  return rows[x % m][x / m];
}

// A p of two chunks takes the final correction on R's value (final_correction.hpp), with its
// quotients found ahead of R and its exact u * p: the value of the window's remainder, and its
// chunks back from one.
template <int m>
VECTOR_INLINE double remainder_value(Row* rows) {
  return std::fma(remainder_chunk<m>(rows, 1, 1), kChunkBase, remainder_chunk<m>(rows, 1, 0));
}
template <int m>
VECTOR_INLINE void set_remainder_value(Row* rows, double value) {
  const double high = vector::floor_quotient(value, kBaseDivisor);
  remainder_chunk<m>(rows, 1, 1) = high;
  remainder_chunk<m>(rows, 1, 0) = std::fma(-high, kChunkBase, value);
}
// The quotients found ahead of R (final_correction.hpp), with the FMA's roundings: R * (1 / D)
// - offset, and an iteration's quotient from what was found.
VECTOR_INLINE double ahead(double value) {
  return std::fma(value, value_correction.divisor.inverse, -value_correction.divisor.offset);
}
VECTOR_INLINE double value_step(double found) {
  return std::max(1.0, std::nearbyint(found));
}
// An iteration on R's value with quotient u, and the quotient found ahead of it for the next
// (u = 0 for a remainder of a pair below p already, which stays).
VECTOR_INLINE void iterate(double& value, double& found, double u) {
  const ValueCorrection& c = value_correction;
  assert(u == 0.0 || found_quotient(u, value, c));
  found = std::fma(-u, c.p_over_d, ahead(value));
  value = std::fma(-u, c.p, value);
}
// The correction's iterations on R's value; show(u, value) follows each.
template <typename Show>
VECTOR_INLINE double correct_value(double value, Show show) {
  const ValueCorrection& c = value_correction;
  double found = ahead(value);
  while (value >= c.p) {
    const double u = value_step(found);
    iterate(value, found, u);
    show(u, value);
  }
  return value;
}

// Those of two values side by side; show(u, value, paired_u, paired_value) follows each.
template <typename Show>
VECTOR_INLINE void correct_values(double& value, double& paired_value, Show show) {
  const ValueCorrection& c = value_correction;
  double found = ahead(value);
  double paired_found = ahead(paired_value);
  while (value >= c.p || paired_value >= c.p) {
    const double u = value >= c.p ? value_step(found) : 0.0;
    const double paired_u = paired_value >= c.p ? value_step(paired_found) : 0.0;
    iterate(value, found, u);
    iterate(paired_value, paired_found, paired_u);
    show(u, value, paired_u, paired_value);
  }
}

// Shows the test hook an iteration that took quotient u and left `value`; none for u = 0.
template <int m>
VECTOR_OBSERVED void show_value(Window& w, Row* rows, int j, double u, double value) {
  if (u == 0.0) return;
  set_remainder_value<m>(rows, value);
  store<m>(w, rows, j);
  reduction_pass_observer(*w.target, -1, u);
}

// The remainder into the target and its top index.
template <int m>
VECTOR_INLINE int store_remainder(Window& w, const Row* rows, int j, int top_p) {
  store<m>(w, rows, j);
  ChunkNumber& target = *w.target;
  target.top = highest_nonzero(target, top_p);
  return target.top;
}

// The final correction of the plain steps, with the window at position T + 1; then the
// remainder into the target and its top index. Its divisors are formed once for p, with its
// multipliers.
template <int m>
VECTOR_KERNEL int finish(Window& w, Row* rows, int j, const ChunkNumber& p) {
  const bool observed = w.observed;
  const int top_p = p.top;
  const auto r = [rows, top_p](int i) -> double& { return remainder_chunk<m>(rows, top_p, i); };
  if (top_p == kTopOfValueCorrection) {
    set_remainder_value<m>(rows,
                           correct_value(remainder_value<m>(rows), [&](double u, double value) {
                             if (observed) show_value<m>(w, rows, j, u, value);
                           }));
  } else {
    const CorrectionDivisors& divisors = correction;
    for (;;) {
      int i = top_p;
      while (i >= 0 && r(i) == p[i])
        --i;
      if (i >= 0 && r(i) < p[i]) break;  // R < p; equal counts as not smaller
      const double r_top = r(top_p);
      const double u =
          vector::floor_quotient(r_top, r_top == p[top_p] ? divisors.equal : divisors.above);
      sweep<m>(rows, 0.0, u);
      if (observed) {
        store<m>(w, rows, j);
        reduction_pass_observer(*w.target, -1, u);
      }
      if (r(top_p) == 0.0) break;
    }
  }
  return store_remainder<m>(w, rows, j, top_p);
}

// The final corrections of two reductions. Where p has two chunks the two chains of iterations,
// each waiting on its own quotients, run side by side in one loop, so that each takes the time
// of the other; a remainder already below p takes quotient 0 and stays.
template <int m>
__attribute__((noinline)) VECTOR_KERNEL void finish_pair(Row* rows, int j, Row* paired_rows,
                                                         int paired_j, const ChunkNumber& p) {
  if (p.top != kTopOfValueCorrection) {
    finish<m>(windows[0], rows, j, p);
    finish<m>(windows[1], paired_rows, paired_j, p);
    return;
  }
  const bool observed = windows[0].observed;
  double value = remainder_value<m>(rows);
  double paired_value = remainder_value<m>(paired_rows);
  correct_values(value, paired_value,
                 [&](double u, double now, double paired_u, double paired_now) {
                   if (!observed) return;
                   show_value<m>(windows[0], rows, j, u, now);
                   show_value<m>(windows[1], paired_rows, paired_j, paired_u, paired_now);
                 });
  set_remainder_value<m>(rows, value);
  set_remainder_value<m>(paired_rows, paired_value);
  store_remainder<m>(windows[0], rows, j, p.top);
  store_remainder<m>(windows[1], paired_rows, paired_j, p.top);
}

// The check of trial_follows_chunks on a copy of reduction r's window: its pending sums swept
// into the copy, then the trial value and `fraction` compared with its chunks.
template <int m, int r, int N>
VECTOR_KERNEL bool trial_follows_rows(Row* window, const Lanes<N>& lanes) {
  const __m128d sums = lane::pair_of<r>(lanes.sums);
  sweep<m>(window, low(sums), high(sums));
  const double trial = chunk_below_top<m>(window, 0) * kChunkBase + chunk_below_top<m>(window, 1);
  const double digits = chunk_below_top<m>(window, 2) * kInverseBase +
                        chunk_below_top<m>(window, 3) * kInverseBaseSquared +
                        chunk_below_top<m>(window, 4) * kInverseBaseSquared * kInverseBase;
  const __m128d top_fraction = lane::pair_of<r>(lanes.top_fraction);
  // F = trial - top + the chunks below R[j - 1] over their powers of B.
  const double fraction_error = (high(top_fraction) - (trial - low(top_fraction))) - digits;
  return low(lane::pair_of<r>(lanes.trial)) == trial && std::abs(fraction_error) < kFractionBudget;
}

// Debug check after every pass: the trial value of reduction r that the next pass takes is that
// of the chunks, and `fraction` lies within kFractionBudget of F. The window's rows are copied
// with the row below them, which a move down takes, and the pending sums swept into the copy.
template <int m, int r, int N>
VECTOR_KERNEL bool trial_follows_chunks(const Window& w, const Place& at, const Lanes<N>& lanes) {
  if (!at.running) return true;
  alignas(32) Row rows[m + 1];
  for (int g = 0; g < m; ++g) {
    for (int lane = 0; lane < 4; ++lane)
      rows[g + 1][lane] = w.rows[at.base + g][lane];
  }
  Row* window = rows + 1;
  if (at.sweep_due) {
    carry_sweep<m>(window, at.due_one_chunks, at.due_two_chunks);
    const int chunk = at.j - 1 - (4 * m - 1);
    rows[0][0] = chunk >= 0 ? (*w.source)[chunk] : 0.0;
    for (int lane = 1; lane < 4; ++lane)
      rows[0][lane] = rows[m][lane - 1];
    window = rows;
  }
  return trial_follows_rows<m, r>(window, lanes);
}

// The main loops of the reductions that have one, side by side.
template <int m, int N>
VECTOR_INLINE void main_loops(std::array<Place, 2>& places, Lanes<N>& lanes) {
  const bool observed = reduction_pass_observer != nullptr;
  while (places[0].running || places[1].running) {
    pass<m, N>(places, lanes, observed);
    assert((trial_follows_chunks<m, 0>(windows[0], places[0], lanes)));
    if constexpr (N == 2) assert((trial_follows_chunks<m, 1>(windows[1], places[1], lanes)));
  }
}

template <int m>
VECTOR_KERNEL int reduce_one(const ChunkNumber& from, int top, const ChunkNumber& p,
                             ChunkNumber& into) {
  prepare_multipliers(p, m);
  Lanes<1> lanes{_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  const bool observed = reduction_pass_observer != nullptr;
  std::array<Place, 2> places{};
  places[0] = start<m, 0>(windows[0], from, top, p.top, into, observed, lanes);
  main_loops<m>(places, lanes);
  return finish<m>(windows[0], windows[0].rows + places[0].base, places[0].j, p);
}

template <int m>
VECTOR_KERNEL void reduce_two(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                              int paired_top, const ChunkNumber& p, ChunkNumber& into,
                              ChunkNumber& paired_into) {
  prepare_multipliers(p, m);
  Lanes<2> lanes{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                 _mm256_setzero_pd()};
  const bool observed = reduction_pass_observer != nullptr;
  std::array<Place, 2> places{};
  places[0] = start<m, 0>(windows[0], from, top, p.top, into, observed, lanes);
  places[1] = start<m, 1>(windows[1], paired_from, paired_top, p.top, paired_into, observed, lanes);
  main_loops<m>(places, lanes);
  finish_pair<m>(windows[0].rows + places[0].base, places[0].j, windows[1].rows + places[1].base,
                 places[1].j, p);
}

// ---------------------------------------------------------------------------------------------
// Short moduli: a p of two to seven chunks has a window of two rows (eight chunks), which stays
// in registers from the first position to the last instead of in the buffer above: the same
// trials, passes, sweeps and moves, each on the two registers of a reduction's rows, and no
// store or load of the window between them. A position's sweep is taken as soon as it is done,
// since nothing then waits on the buffer.

constexpr int kShortRows = 2;

// A reduction's window in registers: `low` is row 0 (R[j - 7], R[j - 5], R[j - 3], R[j - 1]) and
// `high` row 1 (R[j - 6], R[j - 4], R[j - 2], R[j]).
struct ShortWindow {
  __m256d low;
  __m256d high;
  int j;
  bool running;
  int passes;  // at position j, counted in debug builds
};

// z = R - U1 * M1 - U2 * M2 for row `row`, in the order split takes them (every value exact).
VECTOR_INLINE __m256d less_sums(__m256d chunks, int row, __m256d one_chunks, __m256d two_chunks) {
  const __m256d less_one =
      _mm256_fnmadd_pd(one_chunks, _mm256_load_pd(trial_multipliers[kOneChunk].rows[row]), chunks);
  return _mm256_fnmadd_pd(two_chunks, _mm256_load_pd(trial_multipliers[kTwoChunks].rows[row]),
                          less_one);
}

VECTOR_INLINE Split split_value(__m256d z) {
  const __m256d big = chunk_quotient(z);
  return {big, less_base_times(z, big)};
}

// The window to and from rows in memory, for what runs rarely or only for the test hook.
VECTOR_INLINE void to_rows(const ShortWindow& w, Row* rows) {
  _mm256_store_pd(rows[0], w.low);
  _mm256_store_pd(rows[1], w.high);
}
VECTOR_INLINE void from_rows(ShortWindow& w, const Row* rows) {
  w.low = _mm256_load_pd(rows[0]);
  w.high = _mm256_load_pd(rows[1]);
}

// sweep for m = 2 on the registers: the sums taken from the window, both levels of carries,
// digits again.
VECTOR_INLINE void sweep_short(ShortWindow& w, double one_chunks, double two_chunks) {
  const __m256d one = _mm256_set1_pd(one_chunks);
  const __m256d two = _mm256_set1_pd(two_chunks);
  const Split top = split_value(less_sums(w.high, 1, one, two));
  const Split below = split_value(less_sums(w.low, 0, one, two));
  const Settled here = settle(top, below.big);
  // What R[j] would pass up stays in it, as in sweep_rows.
  const __m256d kept = _mm256_add_pd(top.big, here.borrow);
  const Settled next = settle(below, from_lane_below(top.big));
  w.high = _mm256_fmadd_pd(kept, top_lane_base(), _mm256_add_pd(here.chunk, next.borrow));
  w.low = _mm256_add_pd(next.chunk, from_lane_below(here.borrow));
  if (vector::any_sign_bit(_mm256_or_pd(w.low, w.high))) [[unlikely]] {
    alignas(32) Row rows[kShortRows];
    to_rows(w, rows);
    borrow_away<kShortRows>(rows);
    from_rows(w, rows);
  }
}

// Reads reduction r's trial value from the window, all digits with nothing pending (read_trial).
template <int r, int N>
VECTOR_INLINE void read_trial_short(const ShortWindow& w, Lanes<N>& lanes) {
  const __m128d upper_low = _mm256_extractf128_pd(w.low, 1);    // R[j - 3], R[j - 1]
  const __m128d upper_high = _mm256_extractf128_pd(w.high, 1);  // R[j - 2], R[j]
  const double top = std::fma(high(upper_high), kChunkBase, high(upper_low));
  const double fraction =
      std::fma(low(upper_high), kInverseBase, low(upper_low) * kInverseBaseSquared);
  lanes.top_fraction = lane::with_pair<r>(lanes.top_fraction, _mm_setr_pd(top, fraction));
  lanes.trial = lane::with_pair<r>(lanes.trial, _mm_set1_pd(top));
}

// start for the short window: the same target, window and trial value, in registers.
template <int r, int N>
VECTOR_INLINE ShortWindow start_short(Window& w, const ChunkNumber& from, int n, int top_p,
                                      ChunkNumber& target, bool observed, Lanes<N>& lanes) {
  take_target(w, from, n, top_p, target, observed);
  ShortWindow sw{};
  sw.j = n > top_p ? n : top_p + 1;
  sw.running = n > top_p;
  const int first = sw.j - (4 * kShortRows - 1);
  const bool inside = first >= 0 && sw.j <= n;
  const auto chunk = [&from, n, first, inside](int x) {
    const int k = first + x;
    return inside || (k >= 0 && k <= n) ? from[k] : 0.0;
  };
  sw.low = _mm256_setr_pd(chunk(0), chunk(2), chunk(4), chunk(6));
  sw.high = _mm256_setr_pd(chunk(1), chunk(3), chunk(5), chunk(7));
  read_trial_short<r>(sw, lanes);
  const __m128d running = sw.running ? _mm_castsi128_pd(_mm_set1_epi64x(-1)) : _mm_setzero_pd();
  lanes.running = lane::with_pair<r>(lanes.running, running);
  return sw;
}

// next_position for the short window: the next position's top and fraction from the chunks less
// this position's sums, then the carry sweep of one level (carry_sweep) and the move down
// (move_down), all on the registers.
template <int r, int N>
VECTOR_INLINE void next_position_short(Window& w, ShortWindow& sw, Lanes<N>& lanes) {
  const auto [one_chunks, two_chunks] = take_position_sums<r>(lanes, sw.passes);
  if (sw.j == w.top_p + 1) {
    sweep_short(sw, one_chunks, two_chunks);
    stop_running<r>(sw.running, lanes);
    return;
  }
  const __m256d one = _mm256_set1_pd(one_chunks);
  const __m256d two = _mm256_set1_pd(two_chunks);
  const __m256d z_low = less_sums(sw.low, 0, one, two);
  const __m256d z_high = less_sums(sw.high, 1, one, two);
  // e[j], e[j - 1], ..., e[j - 4]: z_high[3], z_low[3], z_high[2], z_low[2], z_high[1]; the same
  // exact FMAs as next_position.
  const __m128d upper_low = _mm256_extractf128_pd(z_low, 1);
  const __m128d upper_high = _mm256_extractf128_pd(z_high, 1);
  const double below_4 = high(_mm256_castpd256_pd128(z_high));
  lanes.top_fraction = lane::with_pair<r>(
      lanes.top_fraction,
      _mm_setr_pd(std::fma(std::fma(high(upper_high), kChunkBase, high(upper_low)), kChunkBase,
                           low(upper_high)),
                  std::fma(low(upper_low), kInverseBase, below_4 * kInverseBaseSquared)));
  // The carry sweep: each chunk takes the high part of the one below, R[j] folded into R[j - 1].
  const Split lower = split_value(z_low);
  const Split upper = split_value(z_high);
  const __m256d swept_high = _mm256_add_pd(upper.low, lower.big);
  const __m256d swept_low = _mm256_fmadd_pd(_mm256_add_pd(lower.big, z_high), top_lane_base(),
                                            _mm256_add_pd(lower.low, from_lane_below(upper.big)));
  // The move to j - 1: row 1 is row 0, row 0 the top row one lane up with R[j - 8] coming in.
  --sw.j;
  const int incoming_chunk = sw.j - (4 * kShortRows - 1);
  const double incoming = incoming_chunk >= 0 ? (*w.source)[incoming_chunk] : 0.0;
  sw.high = swept_low;
  sw.low = _mm256_blend_pd(_mm256_permute4x64_pd(swept_high, 0x90), _mm256_set1_pd(incoming), 1);
#ifndef NDEBUG
  alignas(32) Row rows[kShortRows];
  to_rows(sw, rows);
  assert(chunks_between<kShortRows>(rows, kLeastCarriedChunk, kShortRows - 1));
#endif
}

// flush for the short window.
template <int r, int N>
VECTOR_INLINE void flush_short(ShortWindow& sw, Lanes<N>& lanes) {
  const __m128d sums = lane::pair_of<r>(lanes.sums);
  sweep_short(sw, low(sums), high(sums));
  lanes.sums = lane::with_pair<r>(lanes.sums, _mm_setzero_pd());
  read_trial_short<r>(sw, lanes);
}

// show for the short window.
template <int r, int N>
VECTOR_INLINE void show_short(Window& w, const ShortWindow& sw, const Lanes<N>& lanes,
                              typename Lanes<N>::Vector quotient) {
  alignas(32) Row rows[kShortRows];
  to_rows(sw, rows);
  show<kShortRows>(w, rows, sw.j, lane::pair_of<r>(lanes.sums), low(lane::pair_of<r>(quotient)));
}

// One pass of each reduction of a pair whose main loop goes on (pass), on short windows, in
// lockstep.
VECTOR_INLINE void pass_short(std::array<ShortWindow, 2>& sw, Lanes<2>& lanes, bool observed) {
  const __m256d quotient = take_quotients(lanes);
  const int unclear = take_trials(lanes);
#pragma GCC unroll 2
  for (int r = 0; r < 2; ++r) {
#ifndef NDEBUG
    if (sw[r].running) ++sw[r].passes;
    assert(sw[r].passes <= kMostPasses);
#endif
  }
  if (observed) {
    if (sw[0].running) show_short<0>(windows[0], sw[0], lanes, quotient);
    if (sw[1].running) show_short<1>(windows[1], sw[1], lanes, quotient);
  }
  if ((unclear & 0b0010) != 0) [[unlikely]]
    flush_short<0>(sw[0], lanes);
  if ((unclear & 0b1000) != 0) [[unlikely]]
    flush_short<1>(sw[1], lanes);
  const int done = positions_done(lanes);
  if (done == 0) return;
  if ((done & 0b0001) != 0) next_position_short<0>(windows[0], sw[0], lanes);
  if ((done & 0b0100) != 0) next_position_short<1>(windows[1], sw[1], lanes);
  const int unclear_next = take_trials(lanes);
  if (unclear_next != 0) [[unlikely]] {
    if ((unclear_next & 0b0010) != 0) flush_short<0>(sw[0], lanes);
    if ((unclear_next & 0b1000) != 0) flush_short<1>(sw[1], lanes);
  }
}

// trial_follows_chunks for the short window.
template <int r, int N>
VECTOR_KERNEL bool trial_follows_short(const ShortWindow& sw, const Lanes<N>& lanes) {
  if (!sw.running) return true;
  alignas(32) Row rows[kShortRows];
  to_rows(sw, rows);
  return trial_follows_rows<kShortRows, r>(rows, lanes);
}

// The main loops of a pair in lockstep.
VECTOR_INLINE void main_loops_short(std::array<ShortWindow, 2>& sw, Lanes<2>& lanes) {
  const bool observed = reduction_pass_observer != nullptr;
  while (sw[0].running || sw[1].running) {
    pass_short(sw, lanes, observed);
    assert((trial_follows_short<0>(sw[0], lanes)));
    assert((trial_follows_short<1>(sw[1], lanes)));
  }
}

// One pass of a reduction on a short window and lanes of its own, a lone one or either of a
// pair taken apart (pass_short, for one reduction).
VECTOR_INLINE void take_pass_alone(Window& w, ShortWindow& sw, Lanes<1>& lanes, bool observed) {
  const __m128d quotient = take_quotients(lanes);
  const int unclear = take_trials(lanes);
#ifndef NDEBUG
  ++sw.passes;
  assert(sw.passes <= kMostPasses);
#endif
  if (observed) show_short<0>(w, sw, lanes, quotient);
  if ((unclear & 0b0010) != 0) [[unlikely]]
    flush_short<0>(sw, lanes);
  if (positions_done(lanes) == 0) return;
  next_position_short<0>(w, sw, lanes);
  if (take_trials(lanes) != 0) [[unlikely]]
    flush_short<0>(sw, lanes);
}
VECTOR_INLINE void pass_alone(Window& w, ShortWindow& sw, Lanes<1>& lanes, bool observed) {
  take_pass_alone(w, sw, lanes, observed);
  assert((trial_follows_short<0>(sw, lanes)));
}

// A p of two chunks, at the end of a short window's main loop: R's chunks 0 and 1 are window
// chunks 5 and 6 (row 1 lane 2, row 0 lane 3), and chunk 2 (R[T + 1]) is 0. The correction
// takes R's value straight from the registers, and the remainder goes to the target from it
// (where a test observes, finish takes it, to show every iteration).
VECTOR_INLINE double short_remainder_value(const ShortWindow& sw) {
  return std::fma(high(_mm256_extractf128_pd(sw.low, 1)), kChunkBase,
                  low(_mm256_extractf128_pd(sw.high, 1)));
}
VECTOR_INLINE int store_two_chunk_remainder(ChunkNumber& target, double value) {
  const double upper = vector::floor_quotient(value, kBaseDivisor);
  target[0] = std::fma(-upper, kChunkBase, value);
  target[1] = upper;
  target[2] = 0.0;
  target.top = upper != 0.0 ? 1 : 0;
  return target.top;
}

VECTOR_KERNEL int reduce_one_short(const ChunkNumber& from, int top, const ChunkNumber& p,
                                   ChunkNumber& into) {
  prepare_multipliers(p, kShortRows);
  Lanes<1> lanes{_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  const bool observed = reduction_pass_observer != nullptr;
  ShortWindow sw = start_short<0>(windows[0], from, top, p.top, into, observed, lanes);
  while (sw.running)
    pass_alone(windows[0], sw, lanes, observed);
  if (p.top == kTopOfValueCorrection && !observed) {
    return store_two_chunk_remainder(
        into, correct_value(short_remainder_value(sw), [](double, double) {}));
  }
  alignas(32) Row rows[kShortRows];
  to_rows(sw, rows);
  return finish<kShortRows>(windows[0], rows, sw.j, p);
}

VECTOR_KERNEL void reduce_two_short(const ChunkNumber& from, int top,
                                    const ChunkNumber& paired_from, int paired_top,
                                    const ChunkNumber& p, ChunkNumber& into,
                                    ChunkNumber& paired_into) {
  prepare_multipliers(p, kShortRows);
  Lanes<2> lanes{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                 _mm256_setzero_pd()};
  const bool observed = reduction_pass_observer != nullptr;
  std::array<ShortWindow, 2> sw{};
  sw[0] = start_short<0>(windows[0], from, top, p.top, into, observed, lanes);
  sw[1] = start_short<1>(windows[1], paired_from, paired_top, p.top, paired_into, observed, lanes);
  main_loops_short(sw, lanes);
  if (p.top == kTopOfValueCorrection && !observed) {
    double value = short_remainder_value(sw[0]);
    double paired_value = short_remainder_value(sw[1]);
    correct_values(value, paired_value, [](double, double, double, double) {});
    store_two_chunk_remainder(into, value);
    store_two_chunk_remainder(paired_into, paired_value);
    return;
  }
  alignas(32) Row rows[kShortRows];
  alignas(32) Row paired_rows[kShortRows];
  to_rows(sw[0], rows);
  to_rows(sw[1], paired_rows);
  finish_pair<kShortRows>(rows, sw[0].j, paired_rows, sw[1].j, p);
}

// A pair taken apart, for a p of three chunks or more: each reduction on a window and lanes of its
// own, a pass of one after a pass of the other, so that neither waits for the other's moves to
// the next position, as the lockstep of reduce_two_short makes them. (Where p has two chunks the
// lockstep is faster: its one-chunk trials, many where p's top chunk is small, take no branch
// there, and the corrections run side by side from the registers.)
VECTOR_KERNEL void reduce_two_short_apart(const ChunkNumber& from, int top,
                                          const ChunkNumber& paired_from, int paired_top,
                                          const ChunkNumber& p, ChunkNumber& into,
                                          ChunkNumber& paired_into) {
  prepare_multipliers(p, kShortRows);
  Lanes<1> lanes{_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  Lanes<1> paired_lanes = lanes;
  const bool observed = reduction_pass_observer != nullptr;
  ShortWindow sw = start_short<0>(windows[0], from, top, p.top, into, observed, lanes);
  ShortWindow paired_sw = start_short<0>(windows[1], paired_from, paired_top, p.top, paired_into,
                                         observed, paired_lanes);
  while (sw.running && paired_sw.running) {
    pass_alone(windows[0], sw, lanes, observed);
    pass_alone(windows[1], paired_sw, paired_lanes, observed);
  }
  while (sw.running)
    pass_alone(windows[0], sw, lanes, observed);
  while (paired_sw.running)
    pass_alone(windows[1], paired_sw, paired_lanes, observed);
  alignas(32) Row rows[kShortRows];
  alignas(32) Row paired_rows[kShortRows];
  to_rows(sw, rows);
  to_rows(paired_sw, paired_rows);
  finish_pair<kShortRows>(rows, sw.j, paired_rows, paired_sw.j, p);
}

// Calls body with the window height m (3 and more) for p as a compile-time constant, so that
// every row of a sweep is laid out in registers. (The body prepares the multipliers: here they
// would cost the call a frame of its own.)
template <typename Body>
decltype(auto) with_rows(const ChunkNumber& p, Body body) {
  const int m = rows_for(p.top);
  assert(m > kShortRows);  // the short window has a path of its own
  switch (m) {
    case 3:
      return body(std::integral_constant<int, 3>{});
    case 4:
      return body(std::integral_constant<int, 4>{});
    case 5:
      return body(std::integral_constant<int, 5>{});
    case 6:
      return body(std::integral_constant<int, 6>{});
    case 7:
      return body(std::integral_constant<int, 7>{});
    case 8:
      return body(std::integral_constant<int, 8>{});
    case 9:
      return body(std::integral_constant<int, 9>{});
    default:
      assert(m == kMostRows);
      return body(std::integral_constant<int, kMostRows>{});
  }
}

}  // namespace

static_assert(rows_for(kLongestVectorModulusTop) <= kMostRows &&
                  rows_for(kLongestVectorModulusTop + 1) > kMostRows,
              "vector_reduction_fits must admit the moduli the window holds");

int reduce_vector(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into) {
  if (rows_for(p.top) == kShortRows) return reduce_one_short(from, top, p, into);
  return with_rows(p, [&](auto rows) { return reduce_one<rows.value>(from, top, p, into); });
}

void reduce_paired_vector(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                          int paired_top, const ChunkNumber& p, ChunkNumber& into,
                          ChunkNumber& paired_into) {
  if (rows_for(p.top) == kShortRows) {
    if (p.top == kTopOfValueCorrection) {
      reduce_two_short(from, top, paired_from, paired_top, p, into, paired_into);
    } else {
      reduce_two_short_apart(from, top, paired_from, paired_top, p, into, paired_into);
    }
    return;
  }
  with_rows(p, [&](auto rows) {
    reduce_two<rows.value>(from, top, paired_from, paired_top, p, into, paired_into);
  });
}

}  // namespace bignum
