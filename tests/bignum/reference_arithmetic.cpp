// The reference arithmetic: schoolbook product, reduction modulo p, exponent bits and the
// square-and-multiply loop, each step a double-precision operation in the order the steps give.
// How many bits q has comes from exact integer arithmetic (GMP), not from an estimate.
#include "bignum/reference_arithmetic.hpp"

#include <gmp.h>

#include <cassert>
#include <cmath>

#include "support/gmp_oracle.hpp"

namespace reference {

using bignum::kChunkBase;

// Reduction reads its input from product, and its residue stays in remainder until the next
// reduction, so each value must be used before the following call overwrites it.
ChunkNumber product;
ChunkNumber remainder;
ChunkNumber square;
ChunkNumber result;
ChunkNumber q_work;
std::array<double, exponent::kBitSlots> q_bits{};
ReductionTrace trace;
void (*pass_observer)(int position, double quotient) = nullptr;
void (*step_observer)(const ChunkNumber& a, const ChunkNumber& b) = nullptr;

// Neither operand may be product itself, since it is zeroed before the operands are read.
int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b) {
  assert(top_a >= 0 && top_b >= 0 && top_a + top_b + 1 <= bignum::kChunkSlots - 1);
  bignum::zero(product);
  for (int i = 0; i <= top_b; ++i) {
    double carry = 0.0;
    for (int j = 0; j <= top_a; ++j) {
      // With chunks below 10^7 the sum is at most 10^14 - 1, which a double holds exactly. For
      // 9999999 * 9999999, t = 99999980000001 leaves chunk 1 and carry 9999998.
      const double t = (product[i + j] + a[j] * b[i]) + carry;
      carry = std::floor(t / kChunkBase);
      product[i + j] = t - carry * kChunkBase;
    }
    product[i + top_a + 1] = carry;
  }
  int top = top_a + top_b + 1;
  // One lowering only: operands with zero top chunks keep theirs in the product, so {2, 0} times
  // {2, 0} gives {4, 0, 0} with top 2.
  if (product[top] == 0.0) --top;
  product.top = top;
  return top;
}

namespace {

// Subtracts u * p from remainder chunks s..s+T, borrowing from the chunk above; returns the
// carry left after chunk T.
double subtract_multiple(const ChunkNumber& p, double u, int s) {
  double carry = 0.0;
  for (int i = 0; i <= p.top; ++i) {
    const double v = p[i] * u + carry;
    carry = std::floor(v / kChunkBase);
    const double digit = v - carry * kChunkBase;
    const int k = s + i;
    if (remainder[k] < digit) {
      remainder[k] = remainder[k] + kChunkBase;
      // The chunk above may drop to -1 here; the next turn finds it below its digit and borrows in
      // its turn.
      remainder[k + 1] = remainder[k + 1] - 1.0;
    }
    remainder[k] = remainder[k] - digit;
  }
  return carry;
}

// Looks at chunks up to p.top only, so those above must already be 0. Equality counts as not
// below, which lets a remainder equal to p be reduced to 0.
bool remainder_below_p(const ChunkNumber& p) {
  for (int i = p.top; i >= 0; --i) {
    if (remainder[i] != p[i]) return remainder[i] < p[i];
  }
  return false;
}

}  // namespace

int reduce_modulo_p(int product_top, const ChunkNumber& p) {
  const int n = product_top;
  const int top_p = p.top;
  assert(p[top_p] >= 1.0);
  trace = ReductionTrace{};

  bignum::zero(remainder);
  for (int k = n; k >= 0; --k)
    remainder[k] = product[k];
  // Adding 1 for p's lower chunks keeps the quotient from ever being too large, so no pass takes
  // away more than is there; a one-chunk p divides exactly.
  const double d = top_p >= 1 ? p[top_p] + 1.0 : p[0];

  int j = n;
  while (j >= top_p + 1) {
    double t = 0.0;
    int s = 0;
    if (remainder[j] >= d) {
      t = remainder[j];
      s = j - top_p;
    } else {
      // The top chunk is too small to divide alone, so p is aligned one chunk lower and the carry
      // out of its top chunk falls on chunk j.
      t = remainder[j] * kChunkBase + remainder[j - 1];
      s = j - top_p - 1;
    }
    const double u = std::floor(t / d);
    const double carry = subtract_multiple(p, u, s);
    remainder[j] = remainder[j] - carry;
    ++trace.passes[static_cast<std::size_t>(j)];
    if (pass_observer != nullptr) pass_observer(j, u);
    // A low quotient can leave chunk j nonzero, and the same position is then passed again.
    if (remainder[j] == 0.0) --j;
  }

  while (!remainder_below_p(p)) {
    // With equal top chunks, dividing by p[top_p] + 1 would give u = 0 and the loop would never
    // end; here u = 1.
    const double e = remainder[top_p] == p[top_p] ? p[top_p] : p[top_p] + 1.0;
    const double u = std::floor(remainder[top_p] / e);
    subtract_multiple(p, u, 0);
    ++trace.corrections;
    if (pass_observer != nullptr) pass_observer(-1, u);
    if (remainder[top_p] == 0.0) break;
  }

  int top = 0;
  for (int k = top_p; k >= 0; --k) {
    if (remainder[k] > 0.0) {
      top = k;
      break;
    }
  }
  remainder.top = top;
  return top;
}

// Halves a copy, so q stays intact. Entries of q_bits above the returned index keep old values.
int extract_exponent_bits(const ChunkNumber& q) {
  const int t = q.top;
  for (int k = t; k >= 0; --k)
    q_work[k] = q[k];
  q_work.top = t;

  // How many bits q has: its exact bit length, by GMP.
  const oracle::Mpz value(oracle::value_of(q, t));
  const int top = static_cast<int>(mpz_sizeinbase(value.v, 2)) - 1;

  // The bits one halving at a time, top chunk first, each remainder passed down to the next.
  for (int k = 0; k <= top; ++k) {
    double rem = 0.0;
    for (int i = t; i >= 0; --i) {
      const double r = rem * kChunkBase + q_work[i];
      q_work[i] = std::floor(r / 2.0);
      rem = r - 2.0 * q_work[i];
    }
    q_bits[static_cast<std::size_t>(k)] = rem;
  }
  return top;
}

namespace {

void take_remainder(ChunkNumber& target, bool zero_first) {
  if (zero_first) bignum::zero(target);
  for (int i = remainder.top; i >= 0; --i)
    target[i] = remainder[i];
  target.top = remainder.top;
}

}  // namespace

// Needs q_bits from extract_exponent_bits and its returned index. For q = 5 (bits 1, 0, 1) result
// starts as x, skips x^2 and takes in x^4. With index 0 nothing is reduced: result is x or 1.
void power_modulo(const ChunkNumber& x, const ChunkNumber& p, int top_bit_index) {
  for (int k = x.top; k >= 0; --k) {
    square[k] = x[k];
    result[k] = x[k];
  }
  square.top = x.top;
  result.top = x.top;
  if (q_bits[0] == 0.0) {
    result[0] = 1.0;
    result.top = 0;
  }
  for (int k = 1; k <= top_bit_index; ++k) {
    reference::reduce_modulo_p(reference::multiply_chunks(square, square.top, square, square.top),
                               p);
    // Called before the remainder is copied back, so the observer still sees the operands.
    if (step_observer != nullptr) step_observer(square, square);
    take_remainder(square, false);
    bignum::zero(remainder);
    bignum::zero(product);
    if (q_bits[static_cast<std::size_t>(k)] != 0.0) {
      reference::reduce_modulo_p(reference::multiply_chunks(square, square.top, result, result.top),
                                 p);
      if (step_observer != nullptr) step_observer(square, result);
      take_remainder(result, true);
    }
    bignum::zero(remainder);
  }
}

}  // namespace reference
