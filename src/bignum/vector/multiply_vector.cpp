// The schoolbook product with AVX2 and FMA: the same column sums and the same carry settling as
// multiply.cpp, four columns to a register.
//
// Column sums. Block k holds columns 4k..4k+3; it gathers b[i] * a[4k - i .. 4k + 3 - i] over
// the rows i, read from a copy of a with zeros around it, so that the chunk products that do not
// belong to a column add 0. Each FMA adds a chunk product below 10^14 to a partial column sum;
// the exact result is an integer below 7.5 * 10^15 < 2^53 (multiply.cpp), so the FMA is exact.
//
// Carries, without a chain from column to column. A column sum S (below 7.5 * 10^15) splits into
// q1 = floor(S / 10^7) below 7.5 * 10^8 and l1 = S - 10^7 q1 in 0..10^7 - 1. The column then holds
// s1 = l1 + q1 of the column below, below 7.6 * 10^8, which splits in turn into q2 <= 75 and l2;
// s2 = l2 + q2 of the column below is below 10^7 + 75. Only where s2 reaches 10^7 (l2 within 75
// of it, a few times in a million) does a last sweep carry on, one column after the other. The
// value is kept at every level, and what comes out are the base-10^7 digits of a * b: the same
// chunks as the plain steps.
//
// q1 is taken as the nearest integer of S * 10^-7, which is floor(S / 10^7) or one more
// (multiply.cpp: wide_chunk_quotient); l1 = S - 10^7 q1 is then exact and in -10^7..10^7 - 1,
// and a negative l1 moves one unit from q1 back to it.
#include <cassert>
#include <cstddef>

#include "bignum/chunk_number.hpp"
#include "bignum/vector/vector_chunks.hpp"
#include "bignum/vector/vector_kernels.hpp"

namespace bignum {

using vector::chunk_quotient;
using vector::less_base_times;
using vector::shift_up;

namespace {

// a with kMargin zeros on either side: every read of a column block stays inside. Four blocks
// of columns 4k..4k + 15 read a[4k - i .. 4k + 15 - i] for the rows i that reach them, from 15
// below a's first chunk to 15 above its top one, where the zeros stored four at a time from
// top_a + 1 reach top_a + kMargin at least.
constexpr int kMargin = 16;
static_assert(kMargin >= 15 && kMargin % 4 == 0, "the column blocks must read inside the margins");
alignas(32) double padded_inner[kMargin + kChunkSlots + kMargin] = {};

// Column sums of a * b into target, four blocks of four columns at a time; returns the number
// of blocks.
VECTOR_KERNEL int sum_columns(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                              double* columns) {
  // a's chunks four at a time (the last group may take up to three chunks above top_a along;
  // the zeros that follow overwrite them), then zeros up to the margin's end.
  double* const inner = padded_inner + kMargin;
  for (int j = 0; j <= top_a; j += 4)
    _mm256_store_pd(inner + j, _mm256_load_pd(a.chunks.data() + j));
  vector::zero_chunks(inner, top_a + 1, top_a + 1 + kMargin);

  const int last = top_a + top_b + 1;
  const int blocks = last / 4 + 1;
  assert(4 * blocks <= kChunkSlots);  // the blocks' stores stay inside target
  for (int k = 0; k < blocks; k += 4) {
    // Rows that reach columns 4k .. 4k + 15.
    const int first_row = 4 * k - top_a > 0 ? 4 * k - top_a : 0;
    const int last_row = 4 * k + 15 < top_b ? 4 * k + 15 : top_b;
    __m256d sum0 = _mm256_setzero_pd();
    __m256d sum1 = sum0;
    __m256d sum2 = sum0;
    __m256d sum3 = sum0;
    const std::ptrdiff_t column = 4 * static_cast<std::ptrdiff_t>(k);
    for (int i = first_row; i <= last_row; ++i) {
      const __m256d outer = _mm256_broadcast_sd(&b.chunks[static_cast<std::size_t>(i)]);
      const double* from = inner + (column - i);
      sum0 = _mm256_fmadd_pd(_mm256_loadu_pd(from), outer, sum0);
      sum1 = _mm256_fmadd_pd(_mm256_loadu_pd(from + 4), outer, sum1);
      sum2 = _mm256_fmadd_pd(_mm256_loadu_pd(from + 8), outer, sum2);
      sum3 = _mm256_fmadd_pd(_mm256_loadu_pd(from + 12), outer, sum3);
    }
    _mm256_store_pd(columns + column, sum0);
    if (k + 1 < blocks) _mm256_store_pd(columns + column + 4, sum1);
    if (k + 2 < blocks) _mm256_store_pd(columns + column + 8, sum2);
    if (k + 3 < blocks) _mm256_store_pd(columns + column + 12, sum3);
  }
  return blocks;
}

// floor(S / 10^7) for a column sum S, as above.
VECTOR_INLINE __m256d wide_chunk_quotient(__m256d sum) {
  const __m256d nearest = _mm256_round_pd(_mm256_mul_pd(sum, _mm256_set1_pd(kBaseDivisor.inverse)),
                                          _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d over =
      _mm256_cmp_pd(less_base_times(sum, nearest), _mm256_setzero_pd(), _CMP_LT_OQ);
  return _mm256_sub_pd(nearest, _mm256_and_pd(over, _mm256_set1_pd(1.0)));
}

// Settles the carries of blocks 0..blocks-1 in two levels; true when some chunk came out 10^7
// or more and the last sweep must carry on.
VECTOR_KERNEL bool settle_columns(double* columns, int blocks) {
  __m256d q1_below = _mm256_setzero_pd();
  __m256d q2_below = q1_below;
  __m256d full = q1_below;
  for (int k = 0; k < blocks; ++k) {
    double* const block = columns + 4 * static_cast<std::ptrdiff_t>(k);
    const __m256d sum = _mm256_load_pd(block);
    const __m256d q1 = wide_chunk_quotient(sum);
    const __m256d s1 = _mm256_add_pd(less_base_times(sum, q1), shift_up(q1_below, q1));
    const __m256d q2 = chunk_quotient(s1);
    const __m256d s2 = _mm256_add_pd(less_base_times(s1, q2), shift_up(q2_below, q2));
    full = _mm256_or_pd(full, _mm256_cmp_pd(s2, _mm256_set1_pd(kChunkBase), _CMP_GE_OQ));
    _mm256_store_pd(block, s2);
    q1_below = q1;
    q2_below = q2;
  }
  return vector::any_sign_bit(full);
}

// The last sweep: a chunk of 10^7 or more (at most 10^7 + 75, or 10^7 after a carry of 1) passes
// 1 to the chunk above.
void carry_on(double* columns, int last) {
  for (int k = 0; k < last; ++k) {
    if (columns[k] >= kChunkBase) {
      columns[k] -= kChunkBase;
      columns[k + 1] += 1.0;
    }
  }
}

}  // namespace

VECTOR_KERNEL void zero_vector(ChunkNumber& number) {
  vector::zero_chunks(number.chunks.data(), 0, kChunkSlots);
  number.top = 0;
}

VECTOR_KERNEL int multiply_vector(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                                  ChunkNumber& target, bool zeroed) {
  assert(vector_product_fits(top_a, top_b));
  double* const columns = target.chunks.data();
  const int blocks = sum_columns(a, top_a, b, top_b, columns);
  // The blocks rewrite chunks 0 .. 4 * blocks - 1; the others are set to 0, unless they are.
  if (!zeroed) vector::zero_chunks(columns, 4 * blocks, kChunkSlots);
  const int last = top_a + top_b + 1;
  if (settle_columns(columns, blocks)) carry_on(columns, last);
  // a * b < 10^(7 * (last + 1)): nothing is carried past the top column.
  assert(columns[last + 1] == 0.0);
  int top = last;
  if (target[top] == 0.0) --top;
  target.top = top;
  return top;
}

}  // namespace bignum
