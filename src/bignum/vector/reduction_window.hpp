// The window of the vector reduction: the rows in which it holds the chunks it reduces, the
// sweeps that subtract a position's quotients from them, and the move from one position to the
// next, on a buffer of rows in memory. (A window of two rows, for a p of up to seven chunks, is
// kept in registers instead, with the same sweeps and moves: reduce_vector.cpp, short moduli.) Part
// of reduce_vector.cpp, the one file that includes it (hence the unnamed namespace, whose inline
// variables have internal linkage too), which finds the quotients; only code compiled with
// VECTOR_KERNEL may use it.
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
// Bounds. A position's quotients add up to at most B - 1 over its one-chunk trials and 2 * B over
// its two-chunk trials (reduce_vector.cpp); so a chunk that one carry sweep left at L or more,
// less what two positions take from it, stays above -(3 * B - 1) * (B - 1) + L, and the next
// carry sweep leaves it at -3 * B - 3 at least: the least carried chunk, kLeastCarriedChunk, holds
// from sweep to sweep, and every value of a sweep stays below 2^53 in magnitude.
#pragma once

#include <immintrin.h>

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"
#include "bignum/vector/vector_chunks.hpp"

namespace bignum {
namespace {

using vector::chunk_quotient;
using vector::less_base_times;

// The most a position's quotients add up to, by kind of trial.
inline constexpr double kMostOneChunkSum = kChunkBase - 1.0;
inline constexpr double kMostTwoChunkSum = 2.0 * kChunkBase;
inline constexpr double kMostQuotientSum = kMostOneChunkSum + kMostTwoChunkSum;
// The least chunk a carry sweep leaves (above).
inline constexpr double kLeastCarriedChunk = -kMostQuotientSum - 4.0;

constexpr long long floor_division(long long t, long long d) {
  return t / d - (t % d < 0 ? 1 : 0);
}
// A carried chunk less the two sums times multipliers of at most B - 1, as one sweep takes them.
inline constexpr double kLeastSwept = kLeastCarriedChunk - kMostQuotientSum * (kChunkBase - 1.0);
static_assert(-kLeastSwept < 9'007'199'254'740'992.0, "a sweep's values must stay exact");
static_assert(static_cast<double>(floor_division(static_cast<long long>(kLeastSwept),
                                                 static_cast<long long>(kChunkBase))) >=
                  kLeastCarriedChunk,
              "a carry sweep must leave its chunks at kLeastCarriedChunk or more");

// Rows of the largest window: p of 37 chunks (T = 36, 255 digits) needs 4m >= T + 2 = 38.
inline constexpr int kMostRows = 10;
inline constexpr int kLongestModulusTop = (255 + kChunkDigits - 1) / kChunkDigits - 1;
// Room for the window to move down by one row at every position of a product of 151 chunks.
inline constexpr int kBufferRows = kChunkSlots + kMostRows;
// The window starts kMostRows rows or fewer below the buffer's end and moves down once for each
// position from 150 to T + 1 >= 2 (a p of one chunk takes the portable reduction).
static_assert(kBufferRows - kMostRows - (kChunkSlots - 1 - 2) >= 0,
              "the window must stay inside its buffer");

using Row = double[4];

// The rows of one reduction, and what it reduces.
struct Window {
  alignas(32) Row rows[kBufferRows];
  const ChunkNumber* source;  // the chunks being reduced
  int n;                      // their top index
  int top_p;                  // p's top index
  ChunkNumber* target;        // what the chunks are reduced into
  bool observed;              // a test sees the target after every pass
};
inline std::array<Window, 2> windows;

// Where a reduction stands in its window.
struct Place {
  int base;      // the window's row 0 in the buffer
  int j;         // its position: R[j] sits in lane 3 of row m - 1
  bool running;  // its main loop goes on
  int passes;    // the passes taken at position j, counted in debug builds
  // The sums of the position before, while its sweep waits for the first pass of this one.
  bool sweep_due;
  double due_one_chunks;
  double due_two_chunks;
};

// m: enough rows for the T + 2 chunks from R[j - T - 1] to R[j], and two at least, since the
// top row takes the borrows of the row below it in the same lane.
constexpr int rows_for(int top_p) {
  const int rows = (top_p + 2 + 3) / 4;
  return rows < 2 ? 2 : rows;
}
static_assert(rows_for(kLongestModulusTop) <= kMostRows, "every modulus must fit the window");
static_assert(4 * rows_for(1) >= 5, "the trials read the five chunks from R[j] down");

// Debug check of the chunk ranges: every chunk of the window an integer from `least` to B - 1,
// but for R[j] and R[j - 1] (lane 3 of the rows from `free_from` up), which a carry sweep leaves
// as the next position's top.
template <int m>
bool chunks_between(const Row* rows, double least, int free_from) {
  for (int g = 0; g < m; ++g) {
    for (int lane = 0; lane < 4; ++lane) {
      const double chunk = rows[g][lane];
      if (lane == 3 && g >= free_from) continue;
      if (!(chunk >= least && chunk < kChunkBase && chunk == std::floor(chunk))) return false;
    }
  }
  return true;
}

// What the two kinds of trial subtract, for the current p, laid out like the window (filled by
// reduce_vector.cpp, kept while p stays the same, as it does for all the reductions of a
// calculation).
enum TrialKind : std::size_t { kTwoChunks = 0, kOneChunk = 1 };
struct Multipliers {
  alignas(32) Row rows[kMostRows];
};
inline std::array<Multipliers, 2> trial_multipliers;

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
  assert(chunks_between<m>(rows, 0.0, m));
}

// Writes window rows into the target; while a test observes the passes, the chunks above them,
// which it sees, are cleared.
template <int m>
VECTOR_KERNEL void store(Window& w, const Row* rows, int j) {
  ChunkNumber& target = *w.target;
  int chunk = j - (4 * m - 1);
  for (int lane = 0; lane < 4; ++lane) {
    for (int g = 0; g < m; ++g, ++chunk) {
      if (chunk >= 0) target[chunk] = rows[g][lane];
    }
  }
  if (w.observed) vector::zero_chunks(target.chunks.data(), j + 1, w.n + 1);
}

// Moves the window to position j - 1.
template <int m>
VECTOR_INLINE void move_down(Window& w, Place& at) {
  --at.j;
  --at.base;
  assert(at.base >= 0);
  const int chunk = at.j - (4 * m - 1);
  const double incoming = chunk >= 0 ? (*w.source)[chunk] : 0.0;
  const __m256d old_top = _mm256_load_pd(w.rows[at.base + m]);
  _mm256_store_pd(w.rows[at.base], _mm256_blend_pd(_mm256_permute4x64_pd(old_top, 0x90),
                                                   _mm256_set1_pd(incoming), 1));
}

// The sweep of the position before and the move down to this one, left for this one's first pass
// (so that its trials go first), or for the first trial value when that comes from the chunks.
template <int m>
VECTOR_INLINE void catch_up(Window& w, Place& at) {
  carry_sweep<m>(w.rows + at.base, at.due_one_chunks, at.due_two_chunks);
  assert(chunks_between<m>(w.rows + at.base, kLeastCarriedChunk, m - 2));
  move_down<m>(w, at);
  at.sweep_due = false;
}

}  // namespace
}  // namespace bignum
