// The bits of the exponent q: a logarithmic estimate of q's top bit, then repeated halving of a
// copy of q that yields one bit per halving.
#include <cassert>
#include <cmath>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

namespace exponent {

using bignum::ChunkNumber;
using bignum::kChunkBase;

// floor(e) for e = (ln A + ln 10 * F) / ln 2, the estimate of q's top bit index. Mathematically
// e >= log2 q, and the margin can be far below the spacing of doubles, so the evaluation order
// is fixed: ln 2 held as a double, the numerator rounded to a double, then the quotient rounded.
// The volatile stores keep any wider intermediate precision from crossing those roundings.
int estimate_top_bit(const ChunkNumber& q) {
  const int t = q.top;
  double a = q[0];
  double f = 0.0;
  if (t >= 1) {
    // The added 1 covers every chunk below the two top ones, so A * 10^F > q. A <= 10^14.
    a = q[t] * kChunkBase + q[t - 1] + 1.0;
    f = 7.0 * static_cast<double>(t - 1);
  }
  assert(a >= 1.0);
  // The doubles nearest ln 2 and ln 10, as a correctly rounded logarithm gives them; written out,
  // they cost no logarithm a calculation.
  const volatile double ln_2 = 0x1.62e42fefa39efp-1;
  const volatile double ln_10 = 0x1.26bb1bbb55516p+1;
  const volatile double ln_a = std::log(a);
  const volatile double scaled = ln_10 * f;
  const volatile double numerator = ln_a + scaled;
  const volatile double e = numerator / ln_2;
  const double estimate = std::floor(e);
  assert(estimate >= 0.0 && estimate <= kBitSlots - 1);
  return static_cast<int>(estimate);
}

namespace {

// floor(x / 2) for an integer 0 <= x < 2^52: x / 2 - 1/4 is exact and a quarter away from the
// nearest integer, which is the floor.
double floor_half(double x) {
  return bignum::nearest_integer(x * 0.5 - 0.25);
}

// One halving of chunks 0..t of `work`; returns the remainder, one bit. Top down, chunk i
// takes r = rem * 10^7 + work[i], becomes floor(r / 2) and passes rem = r mod 2 down. As 10^7
// is even, that rem is the parity of work[i] itself, and floor(r / 2) is
// floor(work[i] / 2) + 5 * 10^6 * (parity of the chunk above): every chunk is halved from its
// own value and its upper neighbour's, with no chain from chunk to chunk, bottom up so that the
// neighbour is still unhalved. The same chunks and the same bit as the top-down halving.
double halve(ChunkNumber& work, int t) {
  const double bit = work[0] - 2.0 * floor_half(work[0]);
  for (int i = 0; i < t; ++i) {
    const double above = work[i + 1];
    const double parity_above = above - 2.0 * floor_half(above);
    work[i] = floor_half(work[i]) + parity_above * (kChunkBase / 2.0);
  }
  work[t] = floor_half(work[t]);
  return bit;
}

bool is_zero(const ChunkNumber& work, int t) {
  for (int i = t; i >= 0; --i) {
    if (work[i] != 0.0) return false;
  }
  return true;
}

}  // namespace

int bits_of(const ChunkNumber& q, ChunkNumber& work, ExponentBits& bits) {
  assert(&q != &work);
  const int t = q.top;
  assert(bignum::chunks_valid(q, t));

  for (int k = t; k >= 0; --k)
    work[k] = q[k];
  work.top = t;

  int estimate = estimate_top_bit(q);
  // Chunks above `live` are 0, and halving leaves them 0 and passes nothing down: each halving
  // runs over chunks 0..live only, which give the same chunks and bit as all of 0..t.
  int live = t;
  for (int k = 0; k <= estimate; ++k) {
    bits[static_cast<std::size_t>(k)] = halve(work, live);
    while (live > 0 && work[live] == 0.0)
      --live;
  }
  // Safeguard for a natural logarithm that is not correctly rounded: with one that is, `work`
  // is 0 here (the estimate is never below q's top bit) and this loop never runs. Otherwise
  // the missing top bits are taken one by one, up to q's top bit, which is 1.
  while (!is_zero(work, t)) {
    ++estimate;
    assert(estimate < kBitSlots);
    bits[static_cast<std::size_t>(estimate)] = halve(work, t);
  }

  // A single test: an estimate one above q's top bit is brought down; an estimate further above
  // (leading zeros in q) leaves 0 bits that only add squarings.
  int top = estimate;
  if (bits[static_cast<std::size_t>(estimate)] == 0.0) --top;
  return top;
}

}  // namespace exponent
