// The reduction with AVX2 and FMA: the very passes, trial quotients and corrections of reduce.cpp,
// each pass subtracting u * p from its window four chunks at a time.
//
// The window. A pass at position j with window start s subtracts u * p from R[s..s+T] and its
// last carry and borrow from R[j]. Here every pass works on the same stretch, the 4m chunks
// ending with R[j]: the two-chunk trial (s = j - T - 1) subtracts u * P[i] from R[s + i] and
// nothing from R[j], which only takes the borrows from below; the one-chunk trial (s = j - T)
// subtracts u * P[i] from R[s + i], up to R[j] itself. Chunks of the stretch below s take 0, so
// no borrow comes in from below it. A pass is then one subtraction of u times a fixed row of
// multipliers, one row for each kind of trial, from 4m chunks, with every borrow kept inside: the
// window's value stays at least 0 (reduce.cpp), so nothing is borrowed from above R[j].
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
// left (one shift of a register per pass). The two trial chunks R[j] and R[j - 1] always sit in
// lane 3 of the two top rows. Moving on to position j - 1 shifts the stretch down by one chunk:
// every row moves up by one, which is a start one row lower in the buffer, and the new row 0 is
// the old top row shifted one lane to the right with R[j - 4m] coming in at lane 0.
//
// One pass on a row (four chunks), each step exact (vector_chunks.hpp):
//   z = R - u * M        (|z| < 10^14)
//   B = floor(z / 10^7)  (-10^7..0), c = z - 10^7 B (0..10^7 - 1)
//   y = c + B of the chunk below (-10^7..10^7 - 1)
//   b = floor(y / 10^7)  (-1 or 0), w = y - 10^7 b (0..10^7 - 1)
//   chunk = w + b of the chunk below (-1..10^7 - 1)
// The value of the window is kept: each step moves units between a chunk and the one above.
// When no chunk came out -1 (almost always) the chunks are the unique base-10^7 digits of the new
// value, which are what the digit-by-digit subtraction leaves; otherwise one scalar sweep borrows
// the -1s away first. So each pass leaves exactly the plain steps' chunks, and the same trial
// quotients and passes follow.
//
// The rows go from the top down, the two trial chunks first, and the next trial reads them while
// the lower rows are still being done. Two reductions, a multiplication's and a squaring's, can
// run pass for pass side by side: each waits on its own trial, so the other fills the gaps.
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "bignum/chunk_number.hpp"
#include "bignum/vector_chunks.hpp"
#include "bignum/vector_kernels.hpp"

namespace bignum {

namespace {

using vector::chunk_quotient;
using vector::less_base_times;
using vector::minus_one_where_negative;

// Rows of the largest window: p of 37 chunks (T = 36) needs 4m >= T + 2 = 38.
constexpr int kMostRows = 10;
// Room for the window to move down by one row at every position of a product of 151 chunks.
constexpr int kBufferRows = kChunkSlots + kMostRows;

using Row = double[4];

// The rows of one reduction, and what it reduces.
struct Window {
  alignas(32) Row rows[kBufferRows];
  int n;                // top index of the chunks being reduced
  ChunkNumber* target;  // remainder or paired_remainder
};
std::array<Window, 2> windows;

// Where a window stands, kept apart from its rows so that it can stay in registers.
struct Place {
  int base;  // the window's row 0 in the buffer
  int j;     // its position: R[j] sits in lane 3 of row m - 1
};

// m: enough rows for the T + 2 chunks from R[j - T - 1] to R[j], and two at least, since the
// top row takes the borrows of the row below it in the same lane.
int rows_for(int top_p) {
  const int rows = (top_p + 2 + 3) / 4;
  return rows < 2 ? 2 : rows;
}

// The multipliers of the two kinds of trial, laid out like the window, for the current p (kept
// while p stays the same, as it does for all the reductions of a calculation).
enum TrialKind : std::size_t { kTwoChunks = 0, kOneChunk = 1 };
struct Multipliers {
  alignas(32) Row rows[kMostRows];
};
std::array<Multipliers, 2> trial_multipliers;
std::array<double, kChunkSlots> multipliers_p{};
int multipliers_top = -1;

void prepare_multipliers(int m) {
  const int top_p = p_chunks.top;
  bool same = multipliers_top == top_p;
  for (int i = 0; same && i <= top_p; ++i)
    same = multipliers_p[static_cast<std::size_t>(i)] == p_chunks[i];
  if (same) return;
  multipliers_top = top_p;
  for (int i = 0; i <= top_p; ++i)
    multipliers_p[static_cast<std::size_t>(i)] = p_chunks[i];
  // Window index x holds R[j - (4m - 1) + x]: the two-chunk trial gives it P[x - (4m - 2 - T)],
  // the one-chunk trial P[x - (4m - 1 - T)], and 0 outside p.
  for (int x = 0; x < 4 * m; ++x) {
    const int two = x - (4 * m - 2 - top_p);
    const int one = two - 1;
    const double two_chunks = two >= 0 && two <= top_p ? p_chunks[two] : 0.0;
    const double one_chunk = one >= 0 && one <= top_p ? p_chunks[one] : 0.0;
    trial_multipliers[kTwoChunks].rows[x % m][x / m] = two_chunks;
    trial_multipliers[kOneChunk].rows[x % m][x / m] = one_chunk;
  }
}

// A row after the first steps of a pass: B and c.
struct Split {
  __m256d big;
  __m256d low;
};

VECTOR_INLINE Split split(const Row& r, const Multipliers& multipliers, int row, __m256d u) {
  const __m256d z = _mm256_fnmadd_pd(u, _mm256_load_pd(multipliers.rows[row]), _mm256_load_pd(r));
  const __m256d big = chunk_quotient(z);
  return {big, less_base_times(z, big)};
}

// A row after the next steps, given the B of the row below: b and w.
struct Settled {
  __m256d borrow;
  __m256d chunk;
};

VECTOR_INLINE Settled settle(const Split& here, __m256d big_below) {
  const __m256d y = _mm256_add_pd(here.low, big_below);
  const __m256d borrow = minus_one_where_negative(y);
  return {borrow, less_base_times(y, borrow)};
}

// Row 0 takes the borrows of the top row of the lane to its left: [0, v0, v1, v2].
VECTOR_INLINE __m256d from_lane_below(__m256d v) {
  return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x90), _mm256_setzero_pd(), 1);
}

// One pass: u times the multipliers taken from the window, top row first. True when a chunk came
// out -1. Row g finishes with the b of row g - 1, which needs the B of row g - 2: the splits run
// two rows ahead.
template <int m>
VECTOR_INLINE bool sweep(Row* rows, const Multipliers& multiplier, double quotient) {
  const __m256d u = _mm256_set1_pd(quotient);
  const Split top = split(rows[m - 1], multiplier, m - 1, u);
  Split below = split(rows[m - 2], multiplier, m - 2, u);
  Settled here = settle(top, below.big);
  const __m256d ring_big = from_lane_below(top.big);
  const __m256d ring_borrow = from_lane_below(here.borrow);
  __m256d signs = _mm256_setzero_pd();
#pragma GCC unroll 16
  for (int g = m - 1; g >= 0; --g) {
    Split two_below{ring_big, ring_big};
    if (g >= 2) two_below = split(rows[g - 2], multiplier, g - 2, u);
    Settled next{ring_borrow, ring_borrow};
    if (g >= 1) next = settle(below, two_below.big);
    const __m256d chunk = _mm256_add_pd(here.chunk, next.borrow);
    signs = _mm256_or_pd(signs, chunk);
    _mm256_store_pd(rows[g], chunk);
    below = two_below;
    here = next;
  }
  return vector::any_sign_bit(signs);
}

// The rare second sweep: borrows the -1s away, in the chunks' order.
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

// Starts a reduction of chunks 0..n of `from` into target: target gets them with zeros above, as
// reduce.cpp's first step leaves it, and the window the stretch ending at position
// max(n, T + 1).
template <int m>
Place start(Window& w, const ChunkNumber& from, int n, ChunkNumber& target) {
  for (int k = n; k >= 0; --k)
    target[k] = from[k];
  for (int k = n + 1; k < kChunkSlots; ++k)
    target[k] = 0.0;
  w.target = &target;
  w.n = n;
  const Place at{kBufferRows - m, n > p_chunks.top ? n : p_chunks.top + 1};
  int chunk = at.j - (4 * m - 1);
  for (int lane = 0; lane < 4; ++lane) {
    for (int g = 0; g < m; ++g, ++chunk)
      w.rows[at.base + g][lane] = chunk >= 0 ? target[chunk] : 0.0;
  }
  return at;
}

// Writes the window back into its target; the positions above it are cleared.
template <int m>
void store(Window& w, Place at) {
  ChunkNumber& target = *w.target;
  int chunk = at.j - (4 * m - 1);
  for (int lane = 0; lane < 4; ++lane) {
    for (int g = 0; g < m; ++g, ++chunk) {
      if (chunk >= 0) target[chunk] = w.rows[at.base + g][lane];
    }
  }
  for (int k = at.j + 1; k <= w.n; ++k)
    target[k] = 0.0;
}

// Shows the chunks after a pass to the test hook.
template <int m>
void show(Window& w, Place at, int position, double quotient) {
  store<m>(w, at);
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

// One pass of the main loop at the window's position, as reduce.cpp takes it; false when the
// main loop is over.
template <int m>
VECTOR_INLINE bool pass(Window& w, Place& at, const Divisor& divisor, bool observed) {
  Row* const rows = w.rows + at.base;
  const double r_j = rows[m - 1][3];
  const bool one_chunk = r_j >= divisor.d;
  // Below 10^14 in the two-chunk trial, since R[j] < d <= 10^7.
  const double t = one_chunk ? r_j : std::fma(r_j, kChunkBase, rows[m - 2][3]);
  const double u = vector::floor_quotient(t, divisor);
  if (sweep<m>(rows, trial_multipliers[one_chunk ? kOneChunk : kTwoChunks], u))
    borrow_away<m>(rows);
  if (observed) show<m>(w, at, at.j, u);
  if (rows[m - 1][3] != 0.0) return true;
  if (at.j == p_chunks.top + 1) return false;
  move_down<m>(w, at);
  return true;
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
    if (sweep<m>(rows, trial_multipliers[kTwoChunks], u)) borrow_away<m>(rows);
    if (observed) show<m>(w, at, -1, u);
    if (r(top_p) == 0.0) break;
  }
  store<m>(w, at);
  ChunkNumber& target = *w.target;
  target.top = highest_nonzero(target, top_p);
  return target.top;
}

template <int m>
VECTOR_KERNEL int reduce_one(int product_top) {
  Window& w = windows[0];
  const bool observed = reduction_pass_observer != nullptr;
  const Divisor divisor = divisor_of(p_chunks[p_chunks.top] + 1.0);
  Place at = start<m>(w, product, product_top, remainder);
  if (product_top > p_chunks.top) {
    while (pass<m>(w, at, divisor, observed)) {
    }
  }
  return finish<m>(w, at, observed);
}

template <int m>
VECTOR_KERNEL void reduce_two(int product_top, int paired_top) {
  Window& a = windows[0];
  Window& b = windows[1];
  const bool observed = reduction_pass_observer != nullptr;
  const Divisor divisor = divisor_of(p_chunks[p_chunks.top] + 1.0);
  Place at_a = start<m>(a, product, product_top, remainder);
  Place at_b = start<m>(b, paired_product, paired_top, paired_remainder);
  bool more_a = product_top > p_chunks.top;
  bool more_b = paired_top > p_chunks.top;
  while (more_a && more_b) {
    more_a = pass<m>(a, at_a, divisor, observed);
    more_b = pass<m>(b, at_b, divisor, observed);
  }
  while (more_a)
    more_a = pass<m>(a, at_a, divisor, observed);
  while (more_b)
    more_b = pass<m>(b, at_b, divisor, observed);
  finish<m>(a, at_a, observed);
  finish<m>(b, at_b, observed);
}

// Calls body with the window height m of the current p as a compile-time constant, so that
// every row of a pass is laid out in registers.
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
