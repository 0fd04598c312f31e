// Products and reductions where every number is a single chunk: a product of two one-chunk
// operands, and its reduction modulo a p of one chunk, on the chunks as plain doubles. They are
// the plain steps (multiply.cpp, reduce.cpp) written out for these sizes, without the arrays,
// loops and kernel choice of the general forms, which cost more there than the arithmetic:
// - The product a * b < 10^14 is exact; its two chunks are its floor quotient by 10^7 and the
//   rest, the chunks the column sums and carries leave, since the digits of a number in a base
//   are unique. Its top index is 1, or 0 when the upper chunk is 0.
// - The reduction takes the plain loop's passes one by one, each with the same trial quotient:
//   with one chunk the trial divisor d is p itself, and only position 1 is above p's top index.
//   A one-chunk trial (R[1] >= d) subtracts u * p <= R[1] from R[1] alone, with no borrow; a
//   two-chunk trial takes t = R[1] * 10^7 + R[0] < d * 10^7, and leaves t - u * p, which is
//   t mod p < 10^7 since the floor quotient is exact: R[1] becomes 0 and position 1 is done.
//   The final correction subtracts u * p <= R[0] from R[0] with the correction's trial
//   quotients. Each subtraction is of integers below 10^14, exact, and leaves the digits the
//   chunk-by-chunk subtraction leaves.
#pragma once

#include <cassert>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"

namespace bignum {

// The two chunks of a product of two chunks, and its top index.
struct ChunkPair {
  double high;
  double low;
  int top;
};

inline ChunkPair one_chunk_product(double a, double b) {
  const double v = a * b;
  const double high = chunk_quotient(v);
  return {high, v - high * kChunkBase, high != 0.0 ? 1 : 0};
}

// The divisors of a reduction modulo a one-chunk p: the trial divisor of the main loop (p
// itself) and the final correction's two (p + 1, and p where R[0] = p).
struct OneChunkModulus {
  double p;
  Divisor trial;
  Divisor above;
  Divisor equal;
};

inline OneChunkModulus one_chunk_modulus(double p) {
  return {p, divisor_of(p), divisor_of(p + 1.0), divisor_of(p)};
}

// Reduces the number of chunks `high` (index 1, present when top is 1) and `low` modulo m and
// returns the remainder, one chunk. With `observed` set, each pass and correction iteration is
// reported to reduction_pass_observer as the plain loop reports it, with observed's chunks 0
// and 1 holding the number after it (observed must then be all zeros above chunk 1).
inline double reduce_one_chunk(double high, double low, int top, const OneChunkModulus& m,
                               ChunkNumber* observed) {
  double r1 = top == 1 ? high : 0.0;
  double r0 = low;
  const auto report = [&](int position, double u) {
    observed->chunks[0] = r0;
    observed->chunks[1] = r1;
    reduction_pass_observer(*observed, position, u);
  };
  if (top == 1) {
    for (;;) {
      double u = 0.0;
      if (r1 >= m.p) {
        u = floor_quotient(r1, m.trial);
        r1 -= u * m.p;
      } else {
        // Below p * 10^7 <= 10^14, so u < 10^7; u = 0 (R[1] = 0, R[0] < p) is a pass as well.
        const double t = r1 * kChunkBase + r0;
        u = floor_quotient(t, m.trial);
        r0 = t - u * m.p;
        r1 = 0.0;
      }
      assert(r0 >= 0.0 && r0 < kChunkBase && r1 >= 0.0);
      if (observed != nullptr) report(1, u);
      if (r1 == 0.0) break;
    }
  }
  while (r0 >= m.p) {
    const double u = floor_quotient(r0, r0 == m.p ? m.equal : m.above);
    r0 -= u * m.p;  // u * p <= R[0]
    if (observed != nullptr) report(-1, u);
    // R < p once it is 0.
    if (r0 == 0.0) break;
  }
  return r0;
}

}  // namespace bignum
