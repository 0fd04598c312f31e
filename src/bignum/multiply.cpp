// multiply_chunks: the schoolbook product of two chunk numbers into a third. It chooses, once a
// call, among three forms that leave the very same chunks: two one-chunk operands take the
// shortcut on plain doubles (one_chunk.hpp); otherwise the vector kernels, when in use
// (vector/multiply_vector.cpp, the same column sums four columns at a time); otherwise the
// portable form here.
//
// Every chunk product a[j] * b[i] of the rows is added into its column first, and the carries
// are settled once, column by column, afterwards. Why every value stays exact in doubles:
// - Column k sums the products a[j] * b[i] with i + j = k: at most min(top_a, top_b) + 1 of them,
//   which is at most 75 since top_a + top_b <= 149, each at most (10^7 - 1)^2. So every partial
//   sum is an integer below 75 * (10^7 - 1)^2 < 7.5 * 10^15 < 2^53 - 10^9 (below 3.7 * 10^15 for
//   the program's operands of at most 37 chunks), exactly representable, and each addition exact.
// - Settling splits each sum into its floor quotient by 10^7 and the remainder (exact,
//   chunk_division.hpp), in two levels, and moves each quotient to the column above (below).
// - The chunks that come out are the base-10^7 digits of a * b, each 0..9'999'999: exactly the
//   chunks that adding row after row with a carry per row leaves, since the digits of a number
//   in a base are unique.
// The rows have no carry chain, so they run as independent multiply-adds.
#include <array>
#include <cassert>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"
#include "bignum/kernels.hpp"
#include "bignum/one_chunk.hpp"
#if RESIDUO_VECTOR_KERNELS
#include "bignum/vector/vector_kernels.hpp"
#endif

namespace bignum {

namespace {

// The largest column sum and the largest carry into a column, as above.
constexpr double kMostTerms = (kChunkSlots - 1) / 2.0;
constexpr double kLargestColumn = kMostTerms * (kChunkBase - 1.0) * (kChunkBase - 1.0);
static_assert(kLargestColumn + kLargestColumn / kChunkBase < 9'007'199'254'740'992.0 - kChunkBase,
              "a column sum and its carry must stay exact in doubles");

// The floor quotients of the columns by 10^7, each one slot up, where the column above takes it.
// Slot 0 stays 0.
std::array<double, kChunkSlots + 1> column_highs{};

// Kept out of multiply_chunks, so that the call of the vector product does not pay for the
// registers this loop needs.
__attribute__((noinline)) int multiply_portable(const ChunkNumber& a, int top_a,
                                                const ChunkNumber& b, int top_b,
                                                ChunkNumber& target) {
  const int last = top_a + top_b + 1;
  clear_above(target, last);

  // One row per chunk of the outer operand, each chunk product added into its column. The first
  // row sets its columns, so nothing of the target is read before it is written.
  const double first_outer = b[0];
  for (int j = 0; j <= top_a; ++j)
    target[j] = a[j] * first_outer;
  for (int k = top_a + 1; k <= last; ++k)
    target[k] = 0.0;
  for (int i = 1; i <= top_b; ++i) {
    const double outer = b[i];
    double* column = target.chunks.data() + i;
    for (int j = 0; j <= top_a; ++j)
      column[j] += a[j] * outer;
  }

  // Carries in two levels without a chain from column to column, as multiply_vector.cpp takes
  // them: each column S splits into q1 = floor(S / 10^7) (below 7.5 * 10^8) and l1; then
  // s1 = l1 + q1 of the column below (below 10^7 + 7.5 * 10^8) splits into q2 (at most 75) and
  // l2; s2 = l2 + q2 of the column below is below 10^7 + 75. Only where s2 reaches 10^7 (a few
  // times in a million) does a last sweep carry 1 on, column after column. The value is kept at
  // every level, so the chunks are the base-10^7 digits of a * b.
  for (int k = 0; k < last; ++k) {
    const double high = wide_chunk_quotient(target[k]);
    target[k] -= high * kChunkBase;
    column_highs[static_cast<std::size_t>(k) + 1] = high;
  }
  double second_below = 0.0;
  bool full = false;
  for (int k = 0; k <= last; ++k) {
    const double first = target[k] + column_highs[static_cast<std::size_t>(k)];
    const double second = chunk_quotient(first);
    const double chunk = (first - second * kChunkBase) + second_below;
    full |= chunk >= kChunkBase;
    target[k] = chunk;
    second_below = second;
  }
  // a * b < 10^(7 * (last + 1)), so nothing is carried out of the top column.
  assert(second_below == 0.0);
  if (full) {
    for (int k = 0; k < last; ++k) {
      if (target[k] >= kChunkBase) {
        target[k] -= kChunkBase;
        target[k + 1] += 1.0;
      }
    }
  }
  assert(target[last] < kChunkBase);

  // A single test: with non-zero top chunks of both operands the top chunk is then non-zero;
  // with a zero top chunk (leading zeros) it may still be 0, which the reduction accepts.
  int top = last;
  if (target[top] == 0.0) --top;
  target.top = top;
  return top;
}

// One chunk by one chunk: the shortcut on plain doubles (one_chunk.hpp), on either kernel set.
int multiply_one_chunk(double a, double b, ChunkNumber& target) {
  clear_above(target, 1);
  const ChunkPair product = one_chunk_product(a, b);
  target[0] = product.low;
  target[1] = product.high;
  target.top = product.top;
  return product.top;
}

}  // namespace

int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                    ChunkNumber& product) {
  assert(&a != &product && &b != &product);
  assert(top_a >= 0 && top_b >= 0 && top_a + top_b + 1 <= kChunkSlots - 1);
  assert(chunks_valid(a, top_a) && chunks_valid(b, top_b));
  assert((top_a < top_b ? top_a : top_b) + 1 <= kMostTerms);
  assert(product.top >= 0 && product.top < kChunkSlots);
  int top = 0;
  if (top_a == 0 && top_b == 0) {
    top = multiply_one_chunk(a[0], b[0], product);
  }
#if RESIDUO_VECTOR_KERNELS
  else if (kernels_in_use() == Kernels::Vector && vector_product_fits(top_a, top_b)) {
    top = multiply_vector(a, top_a, b, top_b, product);
  }
#endif
  else {
    top = multiply_portable(a, top_a, b, top_b, product);
  }
  assert(chunks_valid(product, top));
  return top;
}

}  // namespace bignum
