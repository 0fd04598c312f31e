// The reduction with AVX2 and FMA: the very passes, trial quotients and corrections of reduce.cpp,
// with each position's passes found ahead of its chunks and subtracted from them in one sweep.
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
// stay integers from -3 * 10^7 - 4 to 10^7 - 1 rather than digits; the sweeps for a trial value,
// for the test hook and at the end of the main loop take both levels and leave digits.
//
// Exactness of `fraction`. Within a position the quotients of one-chunk trials add up to at most
// 10^7 (each takes u * P[T] >= u from R[j]) and those of two-chunk trials to at most 2 * 10^7
// (each takes u * P[T] from R[j] * B + R[j - 1] < d * B), so the subtractions pending on a chunk,
// this position's and the one before's, come to less than 6 * 10^14. The part of F left out, the
// chunks from j - 4 down over B^3 and more, then lies between -6.000001 * 10^-7 and 10^-14. The
// roundings: forming `fraction` from e[j - 2] and e[j - 3] (of magnitude below 6.1 * 10^14, so
// `fraction` below 2^26) costs under 1.1 * 10^-8; each pass's update, u times a constant rounded
// to 2^-52 relative (u * constant < 3 * 10^7) and one rounding of a value below 2^26, under
// 1.1 * 10^-8, and a position takes at most 26 passes: under 2.9 * 10^-7. Altogether `fraction`
// is within 9.1 * 10^-7 < 2^-20 of F, so when it lies at least 2^-20 from an integer, F has the
// same floor. (The test takes `fraction` less its floor, which is exact, or rounds up to 1 and
// fails the test.)
//
// The trial quotient from the trial value t = R[j] * B + R[j - 1]: for the two-chunk trial
// floor(t / d), exact by chunk_division.hpp (t < d * B); for the one-chunk trial
// floor(R[j] / d) = floor(t / (d * B)) (R[j - 1] < B), the same floor quotient by D = d * B. It
// is exact too: t * (1 / D) - offset, rounded once by the FMA, is off by at most
// (t / D) * 2^-52 + 2^-54 < (B / d) * 2.3 * 10^-16 + 5.6 * 10^-17 (t < B^2), and
// t / D - 1/2 + 1/(2D) stays 1/(2D) away from the halves around the quotient: twice D times the
// error is below 2 * B^2 * 2.3 * 10^-16 + 2 * 10^14 * 5.6 * 10^-17 = 0.058 < 1.
//
// The window. The sweep at position j subtracts U1 * P from R[j - T..j] and U2 * P from
// R[j - T - 1..j - 1] in the same stretch: the 4m chunks ending with R[j]. Chunks of the stretch
// below the subtractions take 0, so no borrow comes in from below it; the window's value stays at
// least 0 and below 10^(7(j + 1)) (reduce.cpp), so nothing is borrowed from above R[j].
//
// Lanes. The window lives in m rows of four lanes, lane l holding the chunks l*m .. l*m + m - 1
// of the stretch, one per row, R[j] in lane 3 of the top row:
//
//           lane 0     lane 1     lane 2     lane 3
//   row m-1  R[s'+m-1] R[s'+2m-1] R[s'+3m-1] R[j]        (s' = j - 4m + 1, the stretch's start)
//   ...
//   row 0    R[s']     R[s'+m]    R[s'+2m]   R[s'+3m]
//
// A chunk's neighbour below is then the row below in the same lane, so the borrows go from row
// to row without moving between lanes; only row 0 takes them from the top row of the lane to its
// left (one shift of a register per sweep). Moving on to position j - 1 shifts the stretch down
// by one chunk: every row moves up by one, which is a start one row lower in the buffer, and the
// new row 0 is the old top row shifted one lane to the right with R[j - 4m] coming in at lane 0.
//
// One sweep on a row (four chunks), each step exact (vector_chunks.hpp):
//   z = R - U1 * M1 - U2 * M2  (-3.1 * 10^14 < z < 10^7 + 4)
//   H = floor(z / 10^7)        (-3.1 * 10^7..0), c = z - 10^7 H (0..10^7 - 1)
//   y = c + H of the chunk below (-3.1 * 10^7..10^7 - 1)
//   b = floor(y / 10^7)        (-4..0), w = y - 10^7 b (0..10^7 - 1)
//   chunk = w + b of the chunk below (-4..10^7 - 1)
// R[j] keeps its own H and b. The value of the window is kept: each step moves units between a
// chunk and the one above. When no chunk came out negative (almost always) the chunks are the
// unique base-10^7 digits of the new value, which are what the passes one by one leave;
// otherwise one scalar sweep borrows the negative ones away first.
//
// Two reductions, a multiplication's and the next squaring's, run in lockstep, each pass of one
// beside a pass of the other in the two halves of the same registers (Lanes): each still takes
// exactly its own passes, and a reduction whose main loop is over takes quotient 0.
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "bignum/chunk_number.hpp"
#include "bignum/vector/vector_chunks.hpp"
#include "bignum/vector/vector_kernels.hpp"
#include "bignum/vector/vector_lanes.hpp"

namespace bignum {
namespace {

using vector::chunk_quotient;
using vector::less_base_times;

// Rows of the largest window: p of 37 chunks (T = 36) needs 4m >= T + 2 = 38.
constexpr int kMostRows = 10;
// Room for the window to move down by one row at every position of a product of 151 chunks.
constexpr int kBufferRows = kChunkSlots + kMostRows;

constexpr double kInverseBase = 1.0 / kChunkBase;
constexpr double kInverseBaseSquared = 1.0 / (kChunkBase * kChunkBase);
// How far `fraction` must lie from an integer for its floor to be F's (see above).
constexpr double kFractionMargin = 1.0 / (1 << 20);

using Row = double[4];

// The rows of one reduction, and what it reduces.
struct Window {
  alignas(32) Row rows[kBufferRows];
  int n;                // top index of the chunks being reduced
  ChunkNumber* target;  // remainder or paired_remainder
};
std::array<Window, 2> windows;

// Where a reduction stands in its window.
struct Place {
  int base;      // the window's row 0 in the buffer
  int j;         // its position: R[j] sits in lane 3 of row m - 1
  bool running;  // its main loop goes on
  // The sums of the position before, while its sweep waits for the first pass of this one.
  bool sweep_due;
  double due_one_chunks;
  double due_two_chunks;
};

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

// m: enough rows for the T + 2 chunks from R[j - T - 1] to R[j], and two at least, since the
// top row takes the borrows of the row below it in the same lane.
int rows_for(int top_p) {
  const int rows = (top_p + 2 + 3) / 4;
  return rows < 2 ? 2 : rows;
}

// What the two kinds of trial subtract, for the current p (kept while p stays the same, as it
// does for all the reductions of a calculation): their multipliers laid out like the window, and
// the constants of a pass.
enum TrialKind : std::size_t { kTwoChunks = 0, kOneChunk = 1 };
struct Multipliers {
  alignas(32) Row rows[kMostRows];
};
struct Trial {
  double near[5];  // the multipliers of R[j], R[j - 1], ..., R[j - 4]
};
std::array<Multipliers, 2> trial_multipliers;
std::array<Trial, 2> trials;
// The constants of a pass, for the four lanes of Lanes.
struct LaneConstants {
  alignas(32) double one_chunk_divisor[4];  // d * B: the least trial value of one-chunk trials
  alignas(32) double inverses[4];  // of the two-chunk and the one-chunk divisor, side by side
  alignas(32) double offsets[4];   // and their floor quotient offsets (chunk_division.hpp)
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
double multiplier_of(TrialKind kind, int k) {
  const int i = p_chunks.top - k + (kind == kTwoChunks ? 1 : 0);
  return i >= 0 && i <= p_chunks.top ? p_chunks[i] : 0.0;
}

void prepare_trials() {
  const double d = p_chunks[p_chunks.top] + 1.0;
  LaneConstants& c = lane_constants;
  for (const TrialKind kind : {kTwoChunks, kOneChunk}) {
    Trial& trial = trials[kind];
    for (int k = 0; k < 5; ++k)
      trial.near[k] = multiplier_of(kind, k);
    const Divisor divisor = divisor_of(kind == kOneChunk ? d * kChunkBase : d);
    // The top step exact: below 10^14.
    const double top_step = trial.near[0] * kChunkBase + trial.near[1];
    const double fraction_step = (trial.near[2] * kChunkBase + trial.near[3]) * kInverseBaseSquared;
    double* const steps = kind == kOneChunk ? c.one_chunk_steps : c.two_chunk_steps;
    double* const counts = kind == kOneChunk ? c.one_chunk_counts : c.two_chunk_counts;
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

void prepare_multipliers(int m) {
  const int top_p = p_chunks.top;
  bool same = multipliers_top == top_p && multipliers_rows == m;
  for (int i = 0; same && i <= top_p; ++i)
    same = multipliers_p[static_cast<std::size_t>(i)] == p_chunks[i];
  if (same) return;
  multipliers_top = top_p;
  multipliers_rows = m;
  for (int i = 0; i <= top_p; ++i)
    multipliers_p[static_cast<std::size_t>(i)] = p_chunks[i];
  // Window index x holds R[j - (4m - 1) + x].
  for (int x = 0; x < 4 * m; ++x) {
    for (const TrialKind kind : {kTwoChunks, kOneChunk})
      trial_multipliers[kind].rows[x % m][x / m] = multiplier_of(kind, 4 * m - 1 - x);
  }
  prepare_trials();
}

// R[j - k] in the window, k = 0..4m - 1.
template <int m>
double& chunk_below_top(Row* rows, int k) {
  const int x = 4 * m - 1 - k;
  return rows[x % m][x / m];
}

// A row after the first steps of a sweep: H and c.
struct Split {
  __m256d big;
  __m256d low;
};

VECTOR_INLINE Split split(const Row& r, int row, __m256d one_chunks, __m256d two_chunks) {
  const __m256d less_one = _mm256_fnmadd_pd(
      one_chunks, _mm256_load_pd(trial_multipliers[kOneChunk].rows[row]), _mm256_load_pd(r));
  const __m256d z = _mm256_fnmadd_pd(
      two_chunks, _mm256_load_pd(trial_multipliers[kTwoChunks].rows[row]), less_one);
  const __m256d big = chunk_quotient(z);
  return {big, less_base_times(z, big)};
}

// A row after the next steps, given the H of the row below: b and w.
struct Settled {
  __m256d borrow;
  __m256d chunk;
};

VECTOR_INLINE Settled settle(const Split& here, __m256d big_below) {
  const __m256d y = _mm256_add_pd(here.low, big_below);
  const __m256d borrow = chunk_quotient(y);
  return {borrow, less_base_times(y, borrow)};
}

// Row 0 takes the borrows of the top row of the lane to its left: [0, v0, v1, v2].
VECTOR_INLINE __m256d from_lane_below(__m256d v) {
  return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x90), _mm256_setzero_pd(), 1);
}

// 10^7 in lane 3 alone, R[j]'s lane in the top row.
VECTOR_INLINE __m256d top_lane_base() {
  return _mm256_set_pd(kChunkBase, 0.0, 0.0, 0.0);
}

// The sweep of a position that is done, before the window moves down: the two sums times their
// multipliers from the window, with one level of carries. Every chunk but the top becomes
// c + H of the chunk below, from -3 * 10^7 - 4 to 10^7 - 1: not a digit, but the same value, and
// what the next sweep takes in. R[j], which leaves the window, is folded into R[j - 1], the next
// position's top: z[j] * 10^7 + z[j - 1] + H[j - 2], the value of the two, which is small since
// the window's value is below 10^(7j) (an FMA then exact, its result an integer below 2^53).
template <int m>
VECTOR_INLINE void carry_sweep(Row* rows, double one_chunks, double two_chunks) {
  const __m256d one = _mm256_set1_pd(one_chunks);
  const __m256d two = _mm256_set1_pd(two_chunks);
  Split upper = split(rows[m - 1], m - 1, one, two);
  const __m256d top_big = upper.big;
  const __m256d top_z = _mm256_fmadd_pd(upper.big, _mm256_set1_pd(kChunkBase), upper.low);
#pragma GCC unroll 16
  for (int g = m - 1; g >= 1; --g) {
    const Split lower = split(rows[g - 1], g - 1, one, two);
    __m256d chunk = _mm256_add_pd(upper.low, lower.big);
    if (g == m - 2)
      chunk = _mm256_fmadd_pd(_mm256_add_pd(upper.big, top_z), top_lane_base(), chunk);
    _mm256_store_pd(rows[g], chunk);
    upper = lower;
  }
  __m256d chunk = _mm256_add_pd(upper.low, from_lane_below(top_big));
  if (m == 2) chunk = _mm256_fmadd_pd(_mm256_add_pd(upper.big, top_z), top_lane_base(), chunk);
  _mm256_store_pd(rows[0], chunk);
}

// One sweep: the two sums times their multipliers taken from the window, top row first. True
// when a chunk came out negative. Row g finishes with the b of row g - 1, which needs the H of
// row g - 2: the splits run two rows ahead.
template <int m>
VECTOR_INLINE bool sweep_rows(Row* rows, double one_chunks, double two_chunks) {
  const __m256d one = _mm256_set1_pd(one_chunks);
  const __m256d two = _mm256_set1_pd(two_chunks);
  const Split top = split(rows[m - 1], m - 1, one, two);
  Split below = split(rows[m - 2], m - 2, one, two);
  Settled here = settle(top, below.big);
  // What R[j] would pass up, which stays in it: R[j] may stand for more than a digit (below).
  const __m256d kept = _mm256_add_pd(top.big, here.borrow);
  const __m256d ring_big = from_lane_below(top.big);
  const __m256d ring_borrow = from_lane_below(here.borrow);
  __m256d signs = _mm256_setzero_pd();
#pragma GCC unroll 16
  for (int g = m - 1; g >= 0; --g) {
    Split two_below{ring_big, ring_big};
    if (g >= 2) two_below = split(rows[g - 2], g - 2, one, two);
    Settled next{ring_borrow, ring_borrow};
    if (g >= 1) next = settle(below, two_below.big);
    __m256d chunk = _mm256_add_pd(here.chunk, next.borrow);
    if (g == m - 1) chunk = _mm256_fmadd_pd(kept, top_lane_base(), chunk);
    signs = _mm256_or_pd(signs, chunk);
    _mm256_store_pd(rows[g], chunk);
    below = two_below;
    here = next;
  }
  return vector::any_sign_bit(signs);
}

// The rare second sweep: borrows the negative chunks away, in the chunks' order.
template <int m>
void borrow_away(Row* rows) {
  double borrow = 0.0;
  for (int lane = 0; lane < 4; ++lane) {
    for (int g = 0; g < m; ++g) {
      double& chunk = rows[g][lane];
      const double y = chunk + borrow;
      borrow = bignum::chunk_quotient(y);
      chunk = y - borrow * kChunkBase;
    }
  }
  assert(borrow == 0.0);
}

// Subtracts the two sums from the window and leaves its chunks digits again.
template <int m>
VECTOR_INLINE void sweep(Row* rows, double one_chunks, double two_chunks) {
  if (sweep_rows<m>(rows, one_chunks, two_chunks)) borrow_away<m>(rows);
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

// Starts a reduction of chunks 0..n of `from` into target: target gets them with zeros above, as
// reduce.cpp's first step leaves it, and the window the stretch ending at position
// max(n, T + 1).
template <int m, int r, int N>
VECTOR_INLINE Place start(Window& w, const ChunkNumber& from, int n, ChunkNumber& target,
                          Lanes<N>& lanes) {
  for (int k = n; k >= 0; --k)
    target[k] = from[k];
  for (int k = n + 1; k < kChunkSlots; ++k)
    target[k] = 0.0;
  w.target = &target;
  w.n = n;
  Place at{};
  at.base = kBufferRows - m;
  at.j = n > p_chunks.top ? n : p_chunks.top + 1;
  at.running = n > p_chunks.top;
  int chunk = at.j - (4 * m - 1);
  for (int lane = 0; lane < 4; ++lane) {
    for (int g = 0; g < m; ++g, ++chunk)
      w.rows[at.base + g][lane] = chunk >= 0 ? target[chunk] : 0.0;
  }
  read_trial<m, r>(w.rows + at.base, lanes);
  const __m128d running = at.running ? _mm_castsi128_pd(_mm_set1_epi64x(-1)) : _mm_setzero_pd();
  lanes.running = lane::with_pair<r>(lanes.running, running);
  return at;
}

// Writes window rows into the target; the positions above them are cleared.
template <int m>
void store(Window& w, const Row* rows, int j) {
  ChunkNumber& target = *w.target;
  int chunk = j - (4 * m - 1);
  for (int lane = 0; lane < 4; ++lane) {
    for (int g = 0; g < m; ++g, ++chunk) {
      if (chunk >= 0) target[chunk] = rows[g][lane];
    }
  }
  for (int k = j + 1; k <= w.n; ++k)
    target[k] = 0.0;
}

// Shows the chunks after a pass to the test hook: the window with the pending quotients swept
// into a copy of it.
template <int m>
VECTOR_KERNEL void show(Window& w, Place at, __m128d sums, int position, double quotient) {
  alignas(32) Row rows[m];
  for (int g = 0; g < m; ++g) {
    for (int lane = 0; lane < 4; ++lane)
      rows[g][lane] = w.rows[at.base + g][lane];
  }
  sweep<m>(rows, low(sums), high(sums));
  store<m>(w, rows, at.j);
  reduction_pass_observer(*w.target, position, quotient);
}

// Moves the window to position j - 1.
template <int m>
VECTOR_INLINE void move_down(Window& w, Place& at) {
  --at.j;
  --at.base;
  const int chunk = at.j - (4 * m - 1);
  const double incoming = chunk >= 0 ? (*w.target)[chunk] : 0.0;
  const __m256d old_top = _mm256_load_pd(w.rows[at.base + m]);
  _mm256_store_pd(w.rows[at.base], _mm256_blend_pd(_mm256_permute4x64_pd(old_top, 0x90),
                                                   _mm256_set1_pd(incoming), 1));
}

// The sweep of the position before and the move down to this one, left for this one's first pass
// (so that its trials go first), or for the first trial value when that comes from the chunks.
template <int m>
VECTOR_INLINE void catch_up(Window& w, Place& at) {
  carry_sweep<m>(w.rows + at.base, at.due_one_chunks, at.due_two_chunks);
  move_down<m>(w, at);
  at.sweep_due = false;
}

// Reduction r's position is done. The next position's top and fraction come from the chunks as
// they are, less what this position's quotients take from them; those are swept into the window
// later, in the next pass, after its trial. At position T + 1 the main loop is over instead.
template <int m, int r, int N>
VECTOR_INLINE void next_position(Window& w, Place& at, Lanes<N>& lanes) {
  Row* const rows = w.rows + at.base;
  const __m128d sums = lane::pair_of<r>(lanes.sums);
  const double one_chunks = low(sums);
  const double two_chunks = high(sums);
  lanes.sums = lane::with_pair<r>(lanes.sums, _mm_setzero_pd());
  if (at.j == p_chunks.top + 1) {
    sweep<m>(rows, one_chunks, two_chunks);
    at.running = false;
    lanes.running = lane::with_pair<r>(lanes.running, _mm_setzero_pd());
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
  if (at.sweep_due) catch_up<m>(windows[r], at);
  if (observed && at.running) {
    show<m>(windows[r], at, lane::pair_of<r>(lanes.sums), at.j, low(lane::pair_of<r>(quotient)));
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

// One pass of each of the N reductions whose main loop goes on, as reduce.cpp takes it, side by
// side in the lanes.
template <int m, int N>
VECTOR_INLINE void pass(std::array<Place, 2>& places, Lanes<N>& lanes, bool observed) {
  using V = typename Lanes<N>::Vector;
  const LaneConstants& c = lane_constants;
  const V t = lanes.trial;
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
  // The next trial values first, then the work that waits.
  const int unclear = take_trials(lanes);
  after_trial<m, 0>(places, lanes, quotient, observed, unclear);
  if constexpr (N == 2) after_trial<m, 1>(places, lanes, quotient, observed, unclear);
  // R[j] is 0: the position is done.
  const int done = lane::signs(
      lane::both(lane::compare<_CMP_LT_OQ>(lanes.trial, constant<N>(c.bases)), lanes.running));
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

// The final correction of reduce.cpp, with the window at position T + 1, where chunk i of R is
// window index 4m - 2 - T + i; then the remainder into the target and its top index.
template <int m>
VECTOR_KERNEL int finish(Window& w, Place at, bool observed) {
  const int top_p = p_chunks.top;
  const int first = 4 * m - 2 - top_p;
  Row* const rows = w.rows + at.base;
  const auto r = [rows, first](int i) { return rows[(first + i) % m][(first + i) / m]; };
  for (;;) {
    int i = top_p;
    while (i >= 0 && r(i) == p_chunks[i])
      --i;
    if (i >= 0 && r(i) < p_chunks[i]) break;  // R < p; equal counts as not smaller
    const double r_top = r(top_p);
    const double e = r_top == p_chunks[top_p] ? p_chunks[top_p] : p_chunks[top_p] + 1.0;
    const double u = vector::floor_quotient(r_top, divisor_of(e));
    sweep<m>(rows, 0.0, u);
    if (observed) {
      store<m>(w, rows, at.j);
      reduction_pass_observer(*w.target, -1, u);
    }
    if (r(top_p) == 0.0) break;
  }
  store<m>(w, rows, at.j);
  ChunkNumber& target = *w.target;
  target.top = highest_nonzero(target, top_p);
  return target.top;
}

// The main loops of the reductions that have one, side by side.
template <int m, int N>
VECTOR_INLINE void main_loops(std::array<Place, 2>& places, Lanes<N>& lanes) {
  const bool observed = reduction_pass_observer != nullptr;
  while (places[0].running || places[1].running)
    pass<m, N>(places, lanes, observed);
}

template <int m>
VECTOR_KERNEL int reduce_one(int product_top) {
  Lanes<1> lanes{_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  std::array<Place, 2> places{};
  places[0] = start<m, 0>(windows[0], product, product_top, remainder, lanes);
  main_loops<m>(places, lanes);
  return finish<m>(windows[0], places[0], reduction_pass_observer != nullptr);
}

template <int m>
VECTOR_KERNEL void reduce_two(int product_top, int paired_top) {
  Lanes<2> lanes{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                 _mm256_setzero_pd()};
  std::array<Place, 2> places{};
  places[0] = start<m, 0>(windows[0], product, product_top, remainder, lanes);
  places[1] = start<m, 1>(windows[1], paired_product, paired_top, paired_remainder, lanes);
  main_loops<m>(places, lanes);
  const bool observed = reduction_pass_observer != nullptr;
  finish<m>(windows[0], places[0], observed);
  finish<m>(windows[1], places[1], observed);
}

// Calls body with the window height m of the current p as a compile-time constant, so that
// every row of a sweep is laid out in registers.
template <typename Body>
decltype(auto) with_rows(Body body) {
  const int m = rows_for(p_chunks.top);
  prepare_multipliers(m);
  switch (m) {
    case 2:
      return body(std::integral_constant<int, 2>{});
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

bool vector_reduction_fits(int top_p) {
  // A p of one chunk is its own trial divisor, with at most two passes a position: the portable
  // kernel's.
  return top_p >= 1 && rows_for(top_p) <= kMostRows;
}

int reduce_vector(int product_top) {
  return with_rows([product_top](auto rows) { return reduce_one<rows.value>(product_top); });
}

void reduce_paired_vector(int product_top, int paired_top) {
  with_rows(
      [product_top, paired_top](auto rows) { reduce_two<rows.value>(product_top, paired_top); });
}

}  // namespace bignum
