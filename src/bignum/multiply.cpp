// Schoolbook multiplication of two chunk numbers into the global `product`.
#include <cassert>
#include <cmath>

#include "bignum/chunk_number.hpp"

namespace bignum {

int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b) {
  assert(&a != &product && &b != &product);
  assert(top_a >= 0 && top_b >= 0 && top_a + top_b + 1 <= kChunkSlots - 1);
  assert(chunks_valid(a, top_a) && chunks_valid(b, top_b));

  zero(product);
  for (int i = 0; i <= top_b; ++i) {
    // One row per chunk of the outer operand, added into the product with its own carry.
    double carry = 0.0;
    for (int j = 0; j <= top_a; ++j) {
      // Every term is below 10^7 and the chunk product below 10^14 - 2 * 10^7, so t < 10^14.
      const double t = (product[i + j] + a[j] * b[i]) + carry;
      carry = std::floor(t / kChunkBase);
      product[i + j] = t - carry * kChunkBase;
    }
    // Earlier rows reach index i + top_a at most, so this chunk is still 0: a store suffices.
    product[i + top_a + 1] = carry;
  }

  // A single test: with non-zero top chunks of both operands the top chunk is then non-zero;
  // with a zero top chunk (leading zeros) it may still be 0, which the reduction accepts.
  int top = top_a + top_b + 1;
  if (product[top] == 0.0) --top;
  product.top = top;
  assert(chunks_valid(product, top));
  return top;
}

}  // namespace bignum
