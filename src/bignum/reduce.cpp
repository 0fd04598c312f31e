// Reduction of a product modulo p into a remainder: a long division in base 10^7 whose
// trial quotients, taken against p's top chunk plus one, never exceed the true quotient digit,
// followed by a final correction by comparison with p. This is the plain form of the passes, run
// for a p of one chunk; for longer moduli reduce_ahead.cpp (portable) and reduce_vector.cpp (with
// the vector kernels in use) take the same passes, finding each position's passes from a few
// values ahead of its chunks and subtracting them from the chunks once a position.
//
// Each pass subtracts u * p from its window with the chunk-by-chunk carries and borrows
// rearranged so that nothing is passed from chunk to chunk but values known beforehand. Why it
// is exact in doubles and leaves the very chunks of the digit-by-digit subtraction:
// - Every chunk product u * P[i] is an integer below 10^14; it is split into its floor quotient
//   by 10^7, h[i] <= 9'999'998, and the low part l[i] = u * P[i] - h[i] * 10^7 in 0..9'999'999
//   (chunk_division.hpp), so that u * p is the sum of (l[i] + h[i - 1]) * 10^(7i).
// - Chunk s + i first becomes y = R[s + i] - l[i] - h[i - 1], an integer from -19'999'997 to
//   9'999'999. Its own borrow b[i] = floor(y / 10^7) is -2, -1 or 0, and the chunk becomes
//   y - 10^7 * b[i] + b[i - 1], an integer from -2 to 9'999'999.
// - When no chunk came out negative (almost always) every chunk of the window lies in
//   0..9'999'999 again; otherwise one more borrow sweep, with borrows -1 or 0, brings them
//   there. Either way the window holds the unique base-10^7 digits of its new value, which are
//   the chunks the digit-by-digit subtraction leaves, and what is left over, h[T] - b[T] and
//   the sweep's borrow, goes to the chunk above, as the last carry and borrow do there.
// So every pass leaves the same chunks, the same trial quotients follow, and each position
// takes the same number of passes. The trial quotient floor(t / d) (t < 10^14, t / d < 10^7)
// is the exact floor division by d's reciprocal of chunk_division.hpp.
#include <algorithm>
#include <array>
#include <cassert>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"
#include "bignum/final_correction.hpp"
#include "bignum/kernels.hpp"
#include "bignum/one_chunk.hpp"
#include "bignum/reduce_ahead.hpp"
#if RESIDUO_VECTOR_KERNELS
#include "bignum/vector/vector_kernels.hpp"
#endif

namespace bignum {

void (*reduction_pass_observer)(const ChunkNumber& target, int position, double quotient) = nullptr;

namespace {

// The rare second sweep of a window in which some chunk came out as -1 or -2: borrows from the
// chunk above until all lie in 0..9'999'999. Returns the borrow out of the window, -1 or 0.
double settle_borrows(double* window, int top_p) {
  double borrow = 0.0;
  for (int i = 0; i <= top_p; ++i) {
    const double y = window[i] + borrow;
    borrow = chunk_quotient(y);
    window[i] = y - borrow * kChunkBase;
  }
  return borrow;
}

// Parts of one pass, one slot per chunk of the window and one more: the high parts h[i - 1]
// and the borrows b[i - 1] sit one slot up, at i, where chunk i takes them.
std::array<double, kChunkSlots + 1> low_parts{};
std::array<double, kChunkSlots + 1> high_parts{};
std::array<double, kChunkSlots + 1> borrows{};

// Subtracts u * p from R[s..s+T] and returns what is left to take from R[s+T+1]: the high part
// of the last chunk product less the last borrow. Equal in value to the digit-by-digit
// subtraction with its carry and borrows, and, like it, leaves R[s..s+T] in 0..9'999'999.
// Three sweeps without a chain from chunk to chunk: split the chunk products, subtract and
// take each chunk's own borrow, add the borrow from below.
double subtract_multiple(ChunkNumber& r, double u, int s, const ChunkNumber& p) {
  const int top_p = p.top;
  double* window = r.chunks.data() + s;
  const double* modulus = p.chunks.data();
  for (int i = 0; i <= top_p; ++i) {
    const double v = modulus[i] * u;
    const double high = chunk_quotient(v);
    low_parts[static_cast<std::size_t>(i)] = v - high * kChunkBase;
    high_parts[static_cast<std::size_t>(i) + 1] = high;
  }
  for (int i = 0; i <= top_p; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double y = (window[i] - low_parts[k]) - high_parts[k];
    const double own = chunk_quotient(y);
    window[i] = y - own * kChunkBase;
    borrows[k + 1] = own;
  }
  bool negative = false;
  for (int i = 0; i <= top_p; ++i) {
    const double chunk = window[i] + borrows[static_cast<std::size_t>(i)];
    window[i] = chunk;
    negative |= chunk < 0.0;
  }
  const auto last = static_cast<std::size_t>(top_p) + 1;
  double borrow = borrows[last];
  if (negative) borrow += settle_borrows(window, top_p);
  return high_parts[last] - borrow;
}

// True when R < p, comparing chunks T down to 0; equal counts as not smaller.
bool remainder_below_p(const ChunkNumber& r, const ChunkNumber& p) {
  for (int i = p.top; i >= 0; --i) {
    if (r[i] != p[i]) return r[i] < p[i];
  }
  return false;
}

// The correction of a p of two chunks on R's value (final_correction.hpp).
void correct_two_chunks(ChunkNumber& r, const ChunkNumber& p) {
  const Divisor divisor = value_correction_divisor(p);
  const double p_value = p[1] * kChunkBase + p[0];
  double value = r[1] * kChunkBase + r[0];
  const bool observed = reduction_pass_observer != nullptr;
  while (value >= p_value) {
    const double u = std::max(1.0, floor_quotient(value, divisor));
    value -= u * p_value;  // u * p <= R < 10^14: exact
    if (observed) {
      r[1] = chunk_quotient(value);
      r[0] = value - r[1] * kChunkBase;
      reduction_pass_observer(r, -1, u);
    }
  }
  r[1] = chunk_quotient(value);
  r[0] = value - r[1] * kChunkBase;
}

}  // namespace

void correct_remainder(ChunkNumber& r, const ChunkNumber& p) {
  const int top_p = p.top;
  if (top_p == kTopOfValueCorrection) {
    correct_two_chunks(r, p);
    return;
  }
  // R >= p implies R[T] >= P[T]; both divisors are formed once, not once an iteration.
  const CorrectionDivisors divisors = correction_divisors(p);
  while (!remainder_below_p(r, p)) {
    const double r_top = r[top_p];
    const double u = floor_quotient(r_top, r_top == p[top_p] ? divisors.equal : divisors.above);
    [[maybe_unused]] const double rest = subtract_multiple(r, u, 0, p);
    assert(rest == 0.0);  // u * p <= R: nothing is left for the chunk above T
    assert(chunks_valid(r, top_p));
    if (reduction_pass_observer != nullptr) reduction_pass_observer(r, -1, u);
    // R < 10^(7T) <= p once its chunk T is 0.
    if (r[top_p] == 0.0) break;
  }
}

namespace {

// The chunks 0..n of `from` modulo p into r; returns r's top index.
int reduce_portable(const ChunkNumber& from, int n, const ChunkNumber& p, ChunkNumber& r,
                    bool zeroed) {
  const int top_p = p.top;
  if (!zeroed) zero(r);
  for (int k = n; k >= 0; --k)
    r[k] = from[k];

  // d * 10^(7T) exceeds p, so u = floor(t / d) never overshoots; with one chunk d is p itself.
  const double d = top_p >= 1 ? p[top_p] + 1.0 : p[0];
  const Divisor divisor = divisor_of(d);

  // Main loop: clear the positions above T one by one, each as many passes as it takes.
  int j = n;
  while (j >= top_p + 1) {
    double t = 0.0;
    int s = 0;
    if (r[j] >= d) {
      t = r[j];
      s = j - top_p;
    } else {
      // Below 10^14 because R[j] < d <= 10^7.
      t = r[j] * kChunkBase + r[j - 1];
      s = j - top_p - 1;
    }
    const double u = floor_quotient(t, divisor);
    assert(u <= kChunkBase - 1.0);
    // u = 0 (R[j] = 0 and R[j - 1] < d) subtracts nothing but still counts as a pass.
    if (u != 0.0) {
      // The rest belongs to chunk j; after a one-chunk trial (s + T = j) it is 0, since then
      // u * p < 10^(7(T + 1)) and no borrow leaves the window.
      const double rest = subtract_multiple(r, u, s, p);
      assert(s + top_p + 1 == j || rest == 0.0);
      r[j] -= rest;
    }
    assert(chunks_valid(r, j));
    assert(j + 1 == kChunkSlots || r[j + 1] == 0.0);  // no borrow left the window
    if (reduction_pass_observer != nullptr) reduction_pass_observer(r, j, u);
    if (r[j] == 0.0) --j;
  }

  correct_remainder(r, p);
  r.top = highest_nonzero(r, top_p);
  return r.top;
}

// The preconditions of a reduction of chunks 0..n of `from` modulo p into `into`.
[[maybe_unused]] bool reducible(const ChunkNumber& from, int n, const ChunkNumber& p,
                                const ChunkNumber& into) {
  const int top_p = p.top;
  // A zero top chunk of p would make the trial divisor far too small and e possibly 0.
  return &from != &into && &p != &into && n >= 0 && n < kChunkSlots && chunks_valid(from, n) &&
         chunks_valid(p, top_p) && p[top_p] >= 1.0 && (top_p >= 1 || p[0] >= 2.0);
}

// The portable kernels: passes found ahead for moduli of two chunks or more, the plain loop for
// one.
int reduce_on_portable(const ChunkNumber& from, int n, const ChunkNumber& p, ChunkNumber& r,
                       bool zeroed) {
  return p.top >= 1 ? reduce_ahead(from, n, p, r, zeroed) : reduce_portable(from, n, p, r, zeroed);
}

#if RESIDUO_VECTOR_KERNELS
bool vector_reduction(const ChunkNumber& p) {
  return kernels_in_use() == Kernels::Vector && vector_reduction_fits(p.top);
}
#endif

// A p of one chunk and at most two chunks to reduce: the plain loop's passes on the chunks as
// plain doubles (one_chunk.hpp), on either kernel set.
bool one_chunk_reduction(int top, const ChunkNumber& p) {
  return p.top == 0 && top <= 1;
}

int reduce_one_chunk_into(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into,
                          bool zeroed) {
  if (!zeroed) zero(into);
  if (top == 1) into[1] = 0.0;
  ChunkNumber* observed = reduction_pass_observer != nullptr ? &into : nullptr;
  into[0] =
      reduce_one_chunk(top == 1 ? from[1] : 0.0, from[0], top, one_chunk_modulus(p[0]), observed);
  into.top = 0;
  return 0;
}

// reduce_modulo_p, into a remainder that is all zeros already or not.
int reduce_into(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into,
                bool zeroed) {
  assert(reducible(from, top, p, into));
  if (one_chunk_reduction(top, p)) return reduce_one_chunk_into(from, top, p, into, zeroed);
#if RESIDUO_VECTOR_KERNELS
  const int into_top = vector_reduction(p) ? reduce_vector(from, top, p, into, zeroed)
                                           : reduce_on_portable(from, top, p, into, zeroed);
#else
  const int into_top = reduce_on_portable(from, top, p, into, zeroed);
#endif
  assert(chunks_valid(into, kChunkSlots - 1));
  return into_top;
}

void reduce_paired_into(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                        int paired_top, const ChunkNumber& p, ChunkNumber& into,
                        ChunkNumber& paired_into, bool zeroed) {
  assert(reducible(from, top, p, into) && reducible(paired_from, paired_top, p, paired_into));
  assert(&into != &paired_into && &from != &paired_into && &paired_from != &into);
  if (one_chunk_reduction(top, p) && one_chunk_reduction(paired_top, p)) {
    reduce_one_chunk_into(from, top, p, into, zeroed);
    reduce_one_chunk_into(paired_from, paired_top, p, paired_into, zeroed);
    return;
  }
#if RESIDUO_VECTOR_KERNELS
  if (vector_reduction(p)) {
    reduce_paired_vector(from, top, paired_from, paired_top, p, into, paired_into, zeroed);
  } else
#endif
  {
    reduce_on_portable(from, top, p, into, zeroed);
    reduce_on_portable(paired_from, paired_top, p, paired_into, zeroed);
  }
  assert(chunks_valid(into, kChunkSlots - 1) && chunks_valid(paired_into, kChunkSlots - 1));
}

// The chunks of a target given as all zeros.
[[maybe_unused]] bool all_zero(const ChunkNumber& number) {
  return std::all_of(number.chunks.begin(), number.chunks.end(),
                     [](double chunk) { return chunk == 0.0; });
}

}  // namespace

int reduce_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into) {
  return reduce_into(from, top, p, into, false);
}

int reduce_into_zeros(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into) {
  assert(all_zero(into));
  return reduce_into(from, top, p, into, true);
}

void reduce_paired_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                            int paired_top, const ChunkNumber& p, ChunkNumber& into,
                            ChunkNumber& paired_into) {
  reduce_paired_into(from, top, paired_from, paired_top, p, into, paired_into, false);
}

void reduce_paired_into_zeros(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                              int paired_top, const ChunkNumber& p, ChunkNumber& into,
                              ChunkNumber& paired_into) {
  assert(all_zero(into) && all_zero(paired_into));
  reduce_paired_into(from, top, paired_from, paired_top, p, into, paired_into, true);
}

}  // namespace bignum
