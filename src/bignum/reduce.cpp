// Reduction of `product` modulo `p_chunks` into `remainder`: a long division in base 10^7 whose
// trial quotients, taken against p's top chunk plus one, never exceed the true quotient digit,
// followed by a final correction by comparison with p.
#include <cassert>
#include <cmath>

#include "bignum/chunk_number.hpp"

namespace bignum {

ReductionTrace* reduction_trace = nullptr;

namespace {

// Subtracts u * p from remainder chunks s..s+T, borrowing from the chunk above where a chunk
// would go below its digit. Returns the carry left after chunk T, which the caller places.
// A chunk holds -1 only between the borrow that lowers it and its own step, which then
// borrows in turn; the trial quotient never exceeds the true one, so no borrow leaves s..s+T.
double subtract_multiple(double u, int s) {
  const int top_p = p_chunks.top;
  double carry = 0.0;
  for (int i = 0; i <= top_p; ++i) {
    const double v = p_chunks[i] * u + carry;
    carry = std::floor(v / kChunkBase);
    const double digit = v - carry * kChunkBase;
    const int k = s + i;
    if (remainder[k] < digit) {
      assert(k + 1 < kChunkSlots);
      remainder[k] = remainder[k] + kChunkBase;
      remainder[k + 1] = remainder[k + 1] - 1.0;
    }
    remainder[k] = remainder[k] - digit;
  }
  return carry;
}

// True when remainder < p, comparing chunks T down to 0; equal counts as not smaller.
bool remainder_below_p() {
  for (int i = p_chunks.top; i >= 0; --i) {
    if (remainder[i] != p_chunks[i]) return remainder[i] < p_chunks[i];
  }
  return false;
}

}  // namespace

int reduce_modulo_p(int product_top) {
  const int n = product_top;
  const int top_p = p_chunks.top;
  assert(n >= 0 && n < kChunkSlots);
  assert(chunks_valid(product, n));
  assert(chunks_valid(p_chunks, top_p));
  // A zero top chunk of p would make the trial divisor far too small and e possibly 0.
  assert(p_chunks[top_p] >= 1.0);
  assert(top_p >= 1 || p_chunks[0] >= 2.0);

  if (reduction_trace != nullptr) *reduction_trace = ReductionTrace{};

  zero(remainder);
  for (int k = n; k >= 0; --k)
    remainder[k] = product[k];

  // d * 10^(7T) exceeds p, so u = floor(t / d) never overshoots; with one chunk d is p itself.
  const double d = top_p >= 1 ? p_chunks[top_p] + 1.0 : p_chunks[0];

  // Main loop: clear the positions above T one by one, each as many passes as it takes.
  int j = n;
  while (j >= top_p + 1) {
    double t = 0.0;
    int s = 0;
    if (remainder[j] >= d) {
      t = remainder[j];
      s = j - top_p;
    } else {
      // Below 10^14 because remainder[j] < d <= 10^7.
      t = remainder[j] * kChunkBase + remainder[j - 1];
      s = j - top_p - 1;
    }
    const double u = std::floor(t / d);
    assert(u <= kChunkBase - 1.0);
    const double carry = subtract_multiple(u, s);
    // The last carry belongs to chunk j; after a one-chunk trial it is 0.
    remainder[j] = remainder[j] - carry;
    assert(chunks_valid(remainder, j));
    assert(j + 1 == kChunkSlots || remainder[j + 1] == 0.0);  // no borrow left the window
    if (reduction_trace != nullptr) ++reduction_trace->passes[static_cast<std::size_t>(j)];
    if (remainder[j] == 0.0) --j;
  }

  // Final correction: now every chunk above T is 0; subtract multiples of p until below p.
  while (!remainder_below_p()) {
    // R >= p implies R[T] >= P[T]. When they are equal, P[T] + 1 would give u = 0 and stall.
    const double e = remainder[top_p] == p_chunks[top_p] ? p_chunks[top_p] : p_chunks[top_p] + 1.0;
    const double u = std::floor(remainder[top_p] / e);
    subtract_multiple(u, 0);  // its carry after chunk T is always 0
    assert(chunks_valid(remainder, top_p));
    assert(top_p + 1 == kChunkSlots || remainder[top_p + 1] == 0.0);
    if (reduction_trace != nullptr) ++reduction_trace->corrections;
    // R < 10^(7T) <= p once its chunk T is 0.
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
  assert(chunks_valid(remainder, kChunkSlots - 1));
  return top;
}

}  // namespace bignum
