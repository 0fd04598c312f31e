// The portable final correction of a reduction (final_correction.hpp): comparison with p and
// subtraction of u * p from chunks 0..T until the remainder is below p, or, for a p of two chunks,
// the same iterations on the remainder's value.
//
// Each iteration subtracts u * p from chunks 0..T with the chunk-by-chunk carries and borrows
// rearranged so that nothing is passed from chunk to chunk but values known beforehand. Why it
// is exact in doubles and leaves the very chunks of the digit-by-digit subtraction:
// - Every chunk product u * P[i] is an integer below 10^14; it is split into its floor quotient
//   by 10^7, h[i] <= 9'999'998, and the low part l[i] = u * P[i] - h[i] * 10^7 in 0..9'999'999
//   (chunk_division.hpp), so that u * p is the sum of (l[i] + h[i - 1]) * 10^(7i).
// - Chunk i first becomes y = R[i] - l[i] - h[i - 1], an integer from -19'999'997 to
//   9'999'999. Its own borrow b[i] = floor(y / 10^7) is -2, -1 or 0, and the chunk becomes
//   y - 10^7 * b[i] + b[i - 1], an integer from -2 to 9'999'999.
// - When no chunk came out negative (almost always) every chunk lies in 0..9'999'999 again;
//   otherwise one more borrow sweep, with borrows -1 or 0, brings them there. Either way the
//   chunks are the unique base-10^7 digits of the new value, which are the chunks the
//   digit-by-digit subtraction leaves. Since u * p <= R, nothing is left over for chunk T + 1.
#include "bignum/final_correction.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"

namespace bignum {

namespace {

// The rare second sweep of chunks 0..T in which some chunk came out as -1 or -2: borrows from
// the chunk above until all lie in 0..9'999'999. Returns the borrow out of chunk T, -1 or 0.
double settle_borrows(double* chunks, int top_p) {
  double borrow = 0.0;
  for (int i = 0; i <= top_p; ++i) {
    const double y = chunks[i] + borrow;
    borrow = chunk_quotient(y);
    chunks[i] = y - borrow * kChunkBase;
  }
  return borrow;
}

// Parts of one iteration, one slot per chunk and one more: the high parts h[i - 1] and the
// borrows b[i - 1] sit one slot up, at i, where chunk i takes them.
std::array<double, kChunkSlots + 1> low_parts{};
std::array<double, kChunkSlots + 1> high_parts{};
std::array<double, kChunkSlots + 1> borrows{};

// Subtracts u * p <= R from R[0..T], as above, in three sweeps without a chain from chunk to
// chunk: split the chunk products, subtract and take each chunk's own borrow, add the borrow
// from below.
void subtract_multiple(ChunkNumber& r, double u, const ChunkNumber& p) {
  const int top_p = p.top;
  double* chunks = r.chunks.data();
  const double* modulus = p.chunks.data();
  for (int i = 0; i <= top_p; ++i) {
    const double v = modulus[i] * u;
    const double high = chunk_quotient(v);
    low_parts[static_cast<std::size_t>(i)] = v - high * kChunkBase;
    high_parts[static_cast<std::size_t>(i) + 1] = high;
  }
  for (int i = 0; i <= top_p; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double y = (chunks[i] - low_parts[k]) - high_parts[k];
    const double own = chunk_quotient(y);
    chunks[i] = y - own * kChunkBase;
    borrows[k + 1] = own;
  }
  bool negative = false;
  for (int i = 0; i <= top_p; ++i) {
    const double chunk = chunks[i] + borrows[static_cast<std::size_t>(i)];
    chunks[i] = chunk;
    negative |= chunk < 0.0;
  }
  const double swept = negative ? settle_borrows(chunks, top_p) : 0.0;
  // u * p <= R: nothing is left for the chunk above T.
  const auto last = static_cast<std::size_t>(top_p) + 1;
  [[maybe_unused]] const double left = high_parts[last] - (borrows[last] + swept);
  assert(left == 0.0);
}

// True when R < p, comparing chunks T down to 0; equal counts as not smaller.
bool remainder_below_p(const ChunkNumber& r, const ChunkNumber& p) {
  for (int i = p.top; i >= 0; --i) {
    if (r[i] != p[i]) return r[i] < p[i];
  }
  return false;
}

// A value below 10^14 into chunks 1 and 0.
void set_value(ChunkNumber& r, double value) {
  r[1] = chunk_quotient(value);
  r[0] = value - r[1] * kChunkBase;
}

// R * (1 / D) - offset: the floor quotient by D before its rounding.
double ahead(double value, const Divisor& divisor) {
  return value * divisor.inverse - divisor.offset;
}

// An iteration's quotient from the value found ahead (final_correction.hpp).
double value_step(double ahead_of_value) {
  return std::max(1.0, nearest_integer(ahead_of_value));
}

// An iteration on R's value with quotient u, and the quotient found ahead of it for the next
// (u = 0 for a remainder of a pair below p already, which stays).
void iterate(double& value, double& found, double u, const ValueCorrection& c) {
  assert(u == 0.0 || found_quotient(u, value, c));
  found = ahead(value, c.divisor) - u * c.p_over_d;
  value -= u * c.p;  // u * p <= R < 10^14: exact
}

// Shows the test hook an iteration that took quotient u and left `value`; none for u = 0.
void report_value(ChunkNumber& r, double u, double value) {
  if (u == 0.0) return;
  set_value(r, value);
  reduction_pass_observer(r, -1, u);
}

// The correction of a p of two chunks on R's value, each quotient found ahead
// (final_correction.hpp).
void correct_two_chunks(ChunkNumber& r, const ChunkNumber& p) {
  const ValueCorrection c = value_correction_of(p);
  double value = r[1] * kChunkBase + r[0];
  double found = ahead(value, c.divisor);
  const bool observed = reduction_pass_observer != nullptr;
  while (value >= c.p) {
    const double u = value_step(found);
    iterate(value, found, u, c);
    if (observed) report_value(r, u, value);
  }
  set_value(r, value);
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
    subtract_multiple(r, u, p);
    assert(chunks_valid(r, top_p));
    if (reduction_pass_observer != nullptr) reduction_pass_observer(r, -1, u);
    // R < 10^(7T) <= p once its chunk T is 0.
    if (r[top_p] == 0.0) break;
  }
}

void correct_paired_two_chunks(ChunkNumber& r, ChunkNumber& paired, const ChunkNumber& p) {
  assert(p.top == kTopOfValueCorrection);
  // Two chains of iterations, each waiting on its own quotient: side by side, each runs in the
  // time of the other. A remainder below p already takes quotient 0 and stays.
  const ValueCorrection c = value_correction_of(p);
  double value = r[1] * kChunkBase + r[0];
  double paired_value = paired[1] * kChunkBase + paired[0];
  double found = ahead(value, c.divisor);
  double paired_found = ahead(paired_value, c.divisor);
  const bool observed = reduction_pass_observer != nullptr;
  while (value >= c.p || paired_value >= c.p) {
    const double u = value >= c.p ? value_step(found) : 0.0;
    const double paired_u = paired_value >= c.p ? value_step(paired_found) : 0.0;
    iterate(value, found, u, c);
    iterate(paired_value, paired_found, paired_u, c);
    if (observed) {
      report_value(r, u, value);
      report_value(paired, paired_u, paired_value);
    }
  }
  set_value(r, value);
  set_value(paired, paired_value);
}

}  // namespace bignum
