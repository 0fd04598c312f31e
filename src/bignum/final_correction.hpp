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
// floor(R / D), D = e * B from 2 * 10^7 to 10^14, is exact by the floor quotient of
// chunk_division.hpp although D lies above its 10^7: R * (1 / D) - offset is off by at most
// (R / D) * 3 * 2^-53 (the roundings of 1 / D, of the product and of the difference) plus 2^-54
// (the offset), and R / D - 1/2 + 1/(2D) stays 1/(2D) away from the halves around the quotient:
// twice D times the error is below 2 * 10^14 * 3.4 * 10^-16 + 2 * 10^14 * 5.6 * 10^-17 < 0.08.
// (With one rounding fewer, the FMA's floor quotient of vector_chunks.hpp is exact too.)
constexpr int kTopOfValueCorrection = 1;

// The divisor e * B of that trial quotient.
inline Divisor value_correction_divisor(const ChunkNumber& p) {
  return divisor_of((p[1] + 1.0) * kChunkBase);
}

// With chunks 0..T of r digits and every chunk above T zero, subtracts multiples of p until
// r < p: each trial quotient floor(R[T] / e), with e = P[T] + 1, or P[T] itself when R[T] = P[T].
// Reports each iteration to reduction_pass_observer as position -1.
void correct_remainder(ChunkNumber& r, const ChunkNumber& p);

// The same for two remainders modulo the same p of two chunks, as two calls leave them: the
// iterations of both run side by side in one loop, each on its own value, one done first taking
// no further steps. The test hook sees each remainder's iterations in their order.
void correct_paired_two_chunks(ChunkNumber& r, ChunkNumber& paired, const ChunkNumber& p);

}  // namespace bignum
