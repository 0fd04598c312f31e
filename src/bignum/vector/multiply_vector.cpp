// The faster form of multiply_chunks with AVX2 and FMA: the same column sums and the same carry
// settling as multiply.cpp's portable form, four columns to a register.
//
// Column sums. Block k holds columns 4k..4k+3; it gathers b[i] * a[4k - i .. 4k + 3 - i] over
// the rows i, read from a's slots below, with zeros outside a, so that the chunk products that do
// not belong to a column add 0. Each FMA adds a chunk product below 10^14 to a partial column sum;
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
// (chunk_division.hpp: wide_chunk_quotient); l1 = S - 10^7 q1 is then exact and in -10^7..10^7 - 1,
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

// Every four consecutive chunks of a, each stretch in a register of its own: slot s holds
// a[s .. s + 3], with zeros outside a. A row i of a column block 4k reads a[4k - i .. 4k + 3 - i],
// slot 4k - i: a whole register as it was stored, which the processor passes on from the store
// at once. (Four chunks read across separate stores wait for those stores to reach the cache, as
// a copy of a with zeros around it would be read; and a's own chunks come from scalar stores, so
// they are read one by one here.)
//
// The reads. Blocks 4k .. 4k + 15 take the rows i from max(0, 4k - top_a) to 4k + 15 at most:
// slots from -15 up to top_a + 12. Those below 0 hold zeros for good, those from a's top up are
// kept zero above the last one written (`written_top`).
constexpr int kSlotsBelow = 16;
constexpr int kSlotsAbove = 16;
static_assert(kSlotsBelow >= 15 && kSlotsAbove >= 13,
              "the column blocks must read inside the slots");
struct alignas(32) Slots {
  double chunks[4 * (kSlotsBelow + kChunkSlots + kSlotsAbove)];
};
Slots slots = {};
int written_top = -1;  // every slot above it holds zeros

// a[4k .. 4k + 3], zeros above top_a: the whole four while 4k + 3 <= top_a.
VECTOR_INLINE __m256d chunks_of(const ChunkNumber& a, int top_a, int k) {
  const int from = 4 * k;
  if (from + 3 <= top_a) return _mm256_setr_pd(a[from], a[from + 1], a[from + 2], a[from + 3]);
  const auto chunk = [&a, top_a](int i) { return i <= top_a ? a[i] : 0.0; };
  return _mm256_setr_pd(chunk(from), chunk(from + 1), chunk(from + 2), chunk(from + 3));
}

VECTOR_INLINE double* slot(int s) {
  return slots.chunks + 4 * static_cast<std::ptrdiff_t>(kSlotsBelow + s);
}

// The stretches a[o .. o + 3] one, two and three places below `chunks`, with `under` the four
// chunks under them: [under[2], under[3], chunks[0], chunks[1]], and from it the stretches one
// place either side.
struct Stretches {
  __m256d by_one, by_two, by_three;
};
VECTOR_INLINE Stretches stretches_below(__m256d under, __m256d chunks) {
  const __m256d by_two = _mm256_permute2f128_pd(under, chunks, 0x21);
  return {_mm256_shuffle_pd(by_two, chunks, 0b0101), by_two,
          _mm256_shuffle_pd(under, by_two, 0b0101)};
}

// The slots of a: four for every register of a's chunks, up to slot 4 * ceil(top_a / 4).
VECTOR_KERNEL void fill_slots(const ChunkNumber& a, int top_a) {
  const int last = (top_a + 3) / 4;
  __m256d below = _mm256_setzero_pd();
  for (int k = 0; k <= last; ++k) {
    const __m256d here = chunks_of(a, top_a, k);
    const Stretches stretches = stretches_below(below, here);
    _mm256_store_pd(slot(4 * k), here);
    _mm256_store_pd(slot(4 * k - 1), stretches.by_one);
    _mm256_store_pd(slot(4 * k - 2), stretches.by_two);
    _mm256_store_pd(slot(4 * k - 3), stretches.by_three);
    below = here;
  }
  if (written_top > 4 * last)
    vector::zero_chunks(slot(4 * last + 1), 0, 4 * (written_top - 4 * last));
  written_top = 4 * last;
}

// Column sums of a * b into target, four blocks of four columns at a time; returns the number
// of blocks.
VECTOR_KERNEL int sum_columns(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                              double* columns) {
  fill_slots(a, top_a);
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
    for (int i = first_row; i <= last_row; ++i) {
      const __m256d outer = _mm256_broadcast_sd(&b.chunks[static_cast<std::size_t>(i)]);
      const double* from = slot(4 * k - i);
      sum0 = _mm256_fmadd_pd(_mm256_load_pd(from), outer, sum0);
      sum1 = _mm256_fmadd_pd(_mm256_load_pd(from + 16), outer, sum1);
      sum2 = _mm256_fmadd_pd(_mm256_load_pd(from + 32), outer, sum2);
      sum3 = _mm256_fmadd_pd(_mm256_load_pd(from + 48), outer, sum3);
    }
    const std::ptrdiff_t column = 4 * static_cast<std::ptrdiff_t>(k);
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

// ---------------------------------------------------------------------------------------------
// Short operands: both of at most 4R chunks, R registers of four chunks each (R = 2 as every
// product of a calculation modulo a p of up to seven chunks is but the first, R = 3 up to twelve).
// Their product is formed in registers from the operands' chunks to the stores of its own: no
// slots, no loop over blocks, the 2R column blocks side by side. The same column sums (each at
// most 4R chunk products, below 1.2 * 10^15, every FMA exact) and the same two levels of
// carries, so the same chunks.

constexpr int kShortTop = 7;
constexpr int kMediumTop = 11;

// Chunks 0..4R-1 of a with zeros above `top`, in R registers. The chunks are read one by one:
// they come from the scalar stores of a remainder.
template <int R>
VECTOR_INLINE void short_operand(const ChunkNumber& a, int top, __m256d (&chunks)[R]) {
  const __m256d limit = _mm256_set1_pd(top);
#pragma GCC unroll 3
  for (int g = 0; g < R; ++g) {
    const int i = 4 * g;
    const __m256d index = _mm256_setr_pd(i, i + 1.0, i + 2.0, i + 3.0);
    chunks[g] = _mm256_and_pd(_mm256_setr_pd(a[i], a[i + 1], a[i + 2], a[i + 3]),
                              _mm256_cmp_pd(index, limit, _CMP_LE_OQ));
  }
}

// The four lanes of v, each in all four.
template <int lane>
VECTOR_INLINE __m256d lane_of(__m256d v) {
  return _mm256_permute4x64_pd(v, lane * 0x55);
}

// The settled chunks of K column blocks, carried in two levels as settle_columns carries them;
// true when some chunk came out 10^7 or more.
template <int K>
VECTOR_INLINE bool settle_blocks(__m256d (&blocks)[K]) {
  __m256d q1[K];
  __m256d l1[K];
#pragma GCC unroll 6
  for (int k = 0; k < K; ++k) {
    q1[k] = wide_chunk_quotient(blocks[k]);
    l1[k] = less_base_times(blocks[k], q1[k]);
  }
  __m256d q2[K];
  __m256d l2[K];
  const __m256d zero = _mm256_setzero_pd();
#pragma GCC unroll 6
  for (int k = 0; k < K; ++k) {
    const __m256d s1 = _mm256_add_pd(l1[k], shift_up(k > 0 ? q1[k - 1] : zero, q1[k]));
    q2[k] = chunk_quotient(s1);
    l2[k] = less_base_times(s1, q2[k]);
  }
  __m256d full = zero;
#pragma GCC unroll 6
  for (int k = 0; k < K; ++k) {
    blocks[k] = _mm256_add_pd(l2[k], shift_up(k > 0 ? q2[k - 1] : zero, q2[k]));
    full = _mm256_or_pd(full, _mm256_cmp_pd(blocks[k], _mm256_set1_pd(kChunkBase), _CMP_GE_OQ));
  }
  // a * b < 10^(7 * 4K): nothing is carried out of the last block.
  assert(_mm256_movemask_pd(_mm256_cmp_pd(q1[K - 1], zero, _CMP_NEQ_OQ)) < 8 &&
         _mm256_movemask_pd(_mm256_cmp_pd(q2[K - 1], zero, _CMP_NEQ_OQ)) < 8);
  return vector::any_sign_bit(full);
}

template <int R>
VECTOR_INLINE int multiply_short(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                                 ChunkNumber& target) {
  constexpr int kRows = 4 * R;
  constexpr int kBlocks = 2 * R;
  __m256d a_chunks[R];
  short_operand(a, top_a, a_chunks);
  __m256d b_chunks[R];
  short_operand(b, top_b, b_chunks);
  const __m256d zero = _mm256_setzero_pd();
  // a[o .. o + 3] for o = -3..4R - 1, at index o + 3.
  __m256d stretches[kRows + 3];
#pragma GCC unroll 4
  for (int g = 0; g <= R; ++g) {
    const Stretches below =
        stretches_below(g > 0 ? a_chunks[g - 1] : zero, g < R ? a_chunks[g] : zero);
    stretches[4 * g] = below.by_three;
    stretches[4 * g + 1] = below.by_two;
    stretches[4 * g + 2] = below.by_one;
    if (g < R) stretches[4 * g + 3] = a_chunks[g];
  }
  __m256d outer[kRows];
#pragma GCC unroll 3
  for (int g = 0; g < R; ++g) {
    outer[4 * g] = lane_of<0>(b_chunks[g]);
    outer[4 * g + 1] = lane_of<1>(b_chunks[g]);
    outer[4 * g + 2] = lane_of<2>(b_chunks[g]);
    outer[4 * g + 3] = lane_of<3>(b_chunks[g]);
  }
  // Block k gathers b[i] * a[4k - i .. 4k + 3 - i] over the rows i that reach it, in four sums
  // (by i mod 4) for a shorter chain of additions.
  __m256d blocks[kBlocks];
#pragma GCC unroll 6
  for (int k = 0; k < kBlocks; ++k) {
    __m256d sums[4] = {zero, zero, zero, zero};
#pragma GCC unroll 12
    for (int i = 0; i < kRows; ++i) {
      const int o = 4 * k - i;
      if (o < -3 || o > kRows - 1) continue;
      sums[i % 4] = _mm256_fmadd_pd(outer[i], stretches[o + 3], sums[i % 4]);
    }
    blocks[k] = _mm256_add_pd(_mm256_add_pd(sums[0], sums[1]), _mm256_add_pd(sums[2], sums[3]));
  }
  const bool carry = settle_blocks(blocks);
  const int old_top = target.top;
  double* const columns = target.chunks.data();
  int nonzero = 0;
#pragma GCC unroll 6
  for (int k = 0; k < kBlocks; ++k) {
    _mm256_store_pd(columns + 4 * static_cast<std::ptrdiff_t>(k), blocks[k]);
    nonzero |= _mm256_movemask_pd(_mm256_cmp_pd(blocks[k], zero, _CMP_NEQ_OQ)) << (4 * k);
  }
  if (old_top >= 4 * kBlocks) vector::zero_chunks(columns, 4 * kBlocks, old_top + 1);
  const int last = top_a + top_b + 1;
  if (carry) [[unlikely]] {
    carry_on(columns, last);
    nonzero = columns[last] != 0.0 ? 1 << last : 0;
  }
  // A single test, as multiply.cpp makes it.
  const int top = (nonzero >> last & 1) != 0 ? last : last - 1;
  target.top = top;
  return top;
}

VECTOR_KERNEL int multiply_eight(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                                 ChunkNumber& target) {
  return multiply_short<2>(a, top_a, b, top_b, target);
}

VECTOR_KERNEL int multiply_twelve(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                                  ChunkNumber& target) {
  return multiply_short<3>(a, top_a, b, top_b, target);
}

}  // namespace

VECTOR_KERNEL int multiply_vector(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                                  ChunkNumber& target) {
  assert(vector_product_fits(top_a, top_b));
  if (top_a <= kShortTop && top_b <= kShortTop) return multiply_eight(a, top_a, b, top_b, target);
  if (top_a <= kMediumTop && top_b <= kMediumTop)
    return multiply_twelve(a, top_a, b, top_b, target);
  double* const columns = target.chunks.data();
  // The blocks rewrite chunks 0 .. 4 * blocks - 1 (those above the top column with zeros); the old
  // number's chunks above them are cleared.
  const int old_top = target.top;
  const int blocks = sum_columns(a, top_a, b, top_b, columns);
  if (old_top >= 4 * blocks) vector::zero_chunks(columns, 4 * blocks, old_top + 1);
  const int last = top_a + top_b + 1;
  if (settle_columns(columns, blocks)) carry_on(columns, last);
  // a * b < 10^(7 * (last + 1)): nothing is carried past the top column, into the blocks' chunks
  // above it.
  assert(last + 1 == 4 * blocks || columns[last + 1] == 0.0);
  int top = last;
  if (target[top] == 0.0) --top;
  target.top = top;
  return top;
}

}  // namespace bignum
