// The last part of every reduction: the final correction by comparison with p, which brings the
// main loop's remainder (below 10^(7(T + 1))) below p. The portable forms are final_correction.cpp;
// the vector kernels take the same iterations on their window (vector/reduce_vector.cpp) and the
// one-chunk shortcut on plain doubles (one_chunk.hpp), with the divisors formed here.
#pragma once

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"

namespace bignum {

// The two divisors of the correction's trial quotients, formed once a reduction: e = P[T] + 1,
// and P[T] itself, taken when R[T] = P[T] (then P[T] + 1 would give u = 0 and stall).
struct CorrectionDivisors {
  Divisor above;
  Divisor equal;
};

inline CorrectionDivisors correction_divisors(const ChunkNumber& p) {
  return {divisor_of(p[p.top] + 1.0), divisor_of(p[p.top])};
}

// A p of two chunks (T = 1) takes the correction on the remainder's value: R = R[1] * B + R[0]
// and p, with B = 10^7, are integers below 10^14 < 2^53, exact as doubles. Then
// - R < p compares the values, as the chunks compare, the digits of a number being unique;
// - the trial quotient floor(R[1] / e), e = P[1] + 1, is floor(R / (e * B)), R[1] being
//   floor(R / B); and where R[1] = P[1] (the divisor P[1] itself, quotient 1) it is 0, while
//   any R[1] > P[1] gives 1 or more: so u = max(1, floor(R / (e * B))), the same quotient;
// - u * p <= R (as for every iteration), so u * p and R - u * p are exact, and the new R's
//   chunks, its floor quotient by B and the rest, are the digits the chunk-by-chunk subtraction
//   leaves;
// - R[1] = 0 means R < B <= p: the loop's stop on R[1] = 0 is its stop on R < p.
//
// The quotient ahead of R. Each iteration waits on its quotient, and the quotient on R: forming
// floor(R / D) from R and then R - u * p from the quotient would put both on the chain from one
// iteration to the next. Instead the next quotient's rounding comes from the value this iteration
// starts from: with h = R * (1 / D) - offset (the floor quotient's value before its rounding,
// chunk_division.hpp), g = h - u * (p / D) is R' * (1 / D) - offset for R' = R - u * p, to within
// a few roundings, and the nearest integer of g is floor(R' / D) whenever g lies within 1/(2D) of
// R' / D - 1/2 + 1/(2D), which stays at least 1/(2D) from the halves around the quotient. So an
// iteration's chain is a rounding, the max and one multiply-add (g from the quotient), while R'
// and its own h, for the iteration after, are formed beside it from R, exactly. Each g starts
// afresh from an h of the exact R, so the roundings do not add up over iterations: with
// |x * 2^-53| the rounding of an operation whose exact result is x, D times the distance of g
// from R' / D - 1/2 + 1/(2D) is below 2^-53 times R (the rounding of 1 / D) + D / 4 (of the
// offset) + R + D / 2 (of h; R * (1 / D) and its difference once more without FMA) + R + p (of
// p / D, times u <= R / D + 1; once more for the product without FMA) + R' + D / 2 (of g):
// with R, R', p and D at most 10^14, below 2^-53 * 8.25 * 10^14 < 0.1 < 1/2 (kValueChainError).
// floor(R / D) itself, D = e * B from 2 * 10^7 to 10^14, is exact by the same margin, although D
// lies above chunk_division.hpp's 10^7.
constexpr int kTopOfValueCorrection = 1;

// What the correction of a p of two chunks works with.
struct ValueCorrection {
  double p;         // p's value, below 10^14
  Divisor divisor;  // D = e * B, e = P[1] + 1
  double p_over_d;  // p / D, correctly rounded
};

inline ValueCorrection value_correction_of(const ChunkNumber& p) {
  const double d = (p[1] + 1.0) * kChunkBase;
  const double value = p[1] * kChunkBase + p[0];
  return {value, divisor_of(d), value / d};
}

// Debug check of an iteration: u, the quotient found ahead, is max(1, floor(R / D)) of the
// exact R.
inline bool found_quotient(double u, double value, const ValueCorrection& c) {
  const auto quotient = static_cast<long long>(value) / static_cast<long long>(c.divisor.d);
  return u == static_cast<double>(quotient > 1 ? quotient : 1);
}

// The bound above, checked: 2^-53 times 6 R + 1.25 D + 2 p, all at most 10^14.
constexpr double kLargestValue = kChunkBase * kChunkBase;
constexpr double kValueChainError =
    (6.0 * kLargestValue + 1.25 * kLargestValue + 2.0 * kLargestValue) / 9'007'199'254'740'992.0;
static_assert(kValueChainError < 0.5, "the quotients found ahead must round to floor(R / D)");

// With chunks 0..T of r digits and every chunk above T zero, subtracts multiples of p until
// r < p: each trial quotient floor(R[T] / e), with e = P[T] + 1, or P[T] itself when R[T] = P[T].
// Reports each iteration to reduction_pass_observer as position -1.
void correct_remainder(ChunkNumber& r, const ChunkNumber& p);

// The same for two remainders modulo the same p of two chunks, as two calls leave them: the
// iterations of both run side by side in one loop, each on its own value, one done first taking
// no further steps. The test hook sees each remainder's iterations in their order.
void correct_paired_two_chunks(ChunkNumber& r, ChunkNumber& paired, const ChunkNumber& p);

}  // namespace bignum
