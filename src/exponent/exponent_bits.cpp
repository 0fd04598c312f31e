// The bits of the exponent q: a logarithmic estimate of q's top bit, then repeated halving of a
// copy of q (bignum::q_work) that yields one bit per halving.
#include <cassert>
#include <cmath>

#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

namespace exponent {

using bignum::kChunkBase;
using bignum::q_chunks;
using bignum::q_work;

std::array<double, kBitSlots> q_bits{};
int top_bit_index = 0;

// floor(e) for e = (ln A + ln 10 * F) / ln 2, the estimate of q's top bit index. Mathematically
// e >= log2 q, and the margin can be far below the spacing of doubles, so the evaluation order
// is fixed: ln 2 held as a double, the numerator rounded to a double, then the quotient rounded.
// The volatile stores keep any wider intermediate precision from crossing those roundings.
int estimate_top_bit() {
  const int t = q_chunks.top;
  double a = q_chunks[0];
  double f = 0.0;
  if (t >= 1) {
    // The added 1 covers every chunk below the two top ones, so A * 10^F > q. A <= 10^14.
    a = q_chunks[t] * kChunkBase + q_chunks[t - 1] + 1.0;
    f = 7.0 * static_cast<double>(t - 1);
  }
  assert(a >= 1.0);
  const volatile double ln_2 = std::log(2.0);
  const volatile double ln_10 = std::log(10.0);
  const volatile double ln_a = std::log(a);
  const volatile double scaled = ln_10 * f;
  const volatile double numerator = ln_a + scaled;
  const volatile double e = numerator / ln_2;
  const double estimate = std::floor(e);
  assert(estimate >= 0.0 && estimate <= kBitSlots - 1);
  return static_cast<int>(estimate);
}

namespace {

// One halving of q_work over all t + 1 chunks, top chunk down; returns the remainder, one bit.
double halve_q_work(int t) {
  double rem = 0.0;
  for (int i = t; i >= 0; --i) {
    const double r = rem * kChunkBase + q_work[i];  // below 2 * 10^7, so exact
    q_work[i] = std::floor(r / 2.0);
    rem = r - 2.0 * q_work[i];
  }
  return rem;
}

bool q_work_is_zero(int t) {
  for (int i = t; i >= 0; --i) {
    if (q_work[i] != 0.0) return false;
  }
  return true;
}

}  // namespace

int extract_exponent_bits() {
  const int t = q_chunks.top;
  assert(bignum::chunks_valid(q_chunks, t));

  for (int k = t; k >= 0; --k)
    q_work[k] = q_chunks[k];
  q_work.top = t;

  int estimate = estimate_top_bit();
  for (int k = 0; k <= estimate; ++k)
    q_bits[static_cast<std::size_t>(k)] = halve_q_work(t);
  // Safeguard for a natural logarithm that is not correctly rounded: with one that is, q_work
  // is 0 here (the estimate is never below q's top bit) and this loop never runs. Otherwise
  // the missing top bits are taken one by one, up to q's top bit, which is 1.
  while (!q_work_is_zero(t)) {
    ++estimate;
    assert(estimate < kBitSlots);
    q_bits[static_cast<std::size_t>(estimate)] = halve_q_work(t);
  }

  // A single test: an estimate one above q's top bit is brought down; an estimate further above
  // (leading zeros in q) leaves 0 bits that only add squarings.
  int top = estimate;
  if (q_bits[static_cast<std::size_t>(estimate)] == 0.0) --top;
  top_bit_index = top;
  return top;
}

}  // namespace exponent
