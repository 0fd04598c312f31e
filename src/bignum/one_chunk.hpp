// The one-chunk shortcut: a faster form of the steps where the numbers are single chunks, on
// plain doubles, without the arrays, loops and kernel choice of the general forms, which cost more
// there than the arithmetic. multiply.cpp takes it for two one-chunk operands, reduce.cpp for
// every reduction modulo a p of one chunk, and the driver for whole calculations with x and p of
// one chunk (exponent/power_modulo.cpp). The same products, passes and remainders:
// - The product a * b < 10^14 is exact; its two chunks are its floor quotient by 10^7 and the
//   rest, the chunks the column sums and carries leave, since the digits of a number in a base
//   are unique. Its top index is 1, or 0 when the upper chunk is 0.
// - The reduction takes the plain steps' passes one by one, each with the same trial quotient:
//   with one chunk the trial divisor d is p itself, and the window of a pass at position j is
//   chunk j alone (one-chunk trial) or chunks j - 1 and j (two-chunk trial). A one-chunk trial
//   (R[j] >= d) subtracts u * p <= R[j] from R[j] alone, with no borrow, and leaves R[j] mod p;
//   a two-chunk trial takes t = R[j] * 10^7 + R[j - 1] < d * 10^7 and leaves t - u * p, which
//   is t mod p < 10^7 since the floor quotient is exact: R[j] becomes 0 and position j is done,
//   R[j - 1] holding t mod p. The final correction subtracts u * p <= R[0] from R[0] with the
//   correction's trial quotients. Each subtraction is of integers below 10^14, exact, and leaves
//   the digits the chunk-by-chunk subtraction leaves.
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

// The passes at one position j: R[j] = high, R[j - 1] = low. Returns R[j - 1] after them, R[j]
// being 0. report(quotient, high, low) follows every pass with R[j] and R[j - 1] after it.
template <typename Report>
inline double reduce_position(double high, double low, const OneChunkModulus& m, Report report) {
  if (high >= m.p) {
    const double u = floor_quotient(high, m.trial);
    high -= u * m.p;
    report(u, high, low);
    if (high == 0.0) return low;
  }
  // Below p * 10^7 <= 10^14, so u < 10^7; u = 0 (R[j] = 0, R[j - 1] < p) is a pass as well.
  const double t = high * kChunkBase + low;
  const double u = floor_quotient(t, m.trial);
  low = t - u * m.p;
  assert(low >= 0.0 && low < m.p);
  report(u, 0.0, low);
  return low;
}

// The final correction of R[0]; report(quotient, chunk) follows every iteration.
template <typename Report>
inline double correct_one_chunk(double r0, const OneChunkModulus& m, Report report) {
  while (r0 >= m.p) {
    const double u = floor_quotient(r0, r0 == m.p ? m.equal : m.above);
    r0 -= u * m.p;  // u * p <= R[0]
    report(u, r0);
    // R < p once it is 0.
    if (r0 == 0.0) break;
  }
  return r0;
}

// A product of two chunks (top index `top`, 0 or 1) modulo m, with nothing reported: the
// driver's one-chunk calculations.
inline double reduce_one_chunk_product(const ChunkPair& product, const OneChunkModulus& m) {
  const auto unseen = [](auto...) {};
  const double low =
      product.top == 1 ? reduce_position(product.high, product.low, m, unseen) : product.low;
  return correct_one_chunk(low, m, unseen);
}

}  // namespace bignum
