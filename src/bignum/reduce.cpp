// reduce_modulo_p and reduce_paired_modulo_p: a product modulo p into a remainder, by a long
// division in base 10^7 whose trial quotients, taken against p's top chunk plus one (p itself for
// a p of one chunk), never exceed the true quotient digit, followed by a final correction by
// comparison with p (final_correction.hpp). The plain steps, pass by pass, are the reference of
// tests/bignum/reference_arithmetic.cpp.
//
// Why the passes never go wrong, with T = p's top index, B = 10^7 and d the trial divisor
// (P[T] + 1 for T >= 1, so that p < d * B^T): a pass at position j takes its trial value t from
// the top of its window (R[j] alone when R[j] >= d, else R[j] * B + R[j - 1]), so
// t * B^T is at most the window's value W, and u * p <= (t / d) * p <= t * B^T <= W: the window
// stays at 0 or above, nothing is borrowed from above R[j], and the remainder stays congruent to
// the product. While R[j] >= 1 the trial value is at least d, so u >= 1 and each pass takes p at
// least once; a position ends when R[j] is 0, at most 26 passes later (reduce_vector.cpp gives
// the count). After position T + 1 the remainder is below B^(T + 1), and the correction's
// iterations (final_correction.hpp) take it below p.
//
// Each call chooses once among forms that take the very same passes, trial quotients and
// corrections and leave the same chunks:
// - a p of one chunk: the one-chunk shortcut on plain doubles (one_chunk.hpp), on either kernel
//   set; its passes take at most two at a position;
// - the vector kernels, when in use: vector/reduce_vector.cpp, with the correction on its window
//   and the paired reductions in lockstep;
// - otherwise the portable main loop (reduce_portable.cpp) and the portable final correction
//   (final_correction.cpp).
#include <cassert>

#include "bignum/chunk_number.hpp"
#include "bignum/final_correction.hpp"
#include "bignum/kernels.hpp"
#include "bignum/one_chunk.hpp"
#include "bignum/reduce_portable.hpp"
#if RESIDUO_VECTOR_KERNELS
#include "bignum/vector/vector_kernels.hpp"
#endif

namespace bignum {

void (*reduction_pass_observer)(const ChunkNumber& target, int position, double quotient) = nullptr;

namespace {

// The preconditions of a reduction of chunks 0..n of `from` modulo p into `into`.
[[maybe_unused]] bool reducible(const ChunkNumber& from, int n, const ChunkNumber& p,
                                const ChunkNumber& into) {
  const int top_p = p.top;
  // A zero top chunk of p would make the trial divisor far too small and e possibly 0.
  return &from != &into && &p != &into && n >= 0 && n < kChunkSlots && chunks_valid(from, n) &&
         chunks_valid(p, top_p) && p[top_p] >= 1.0 && (top_p >= 1 || p[0] >= 2.0) &&
         into.top >= 0 && into.top < kChunkSlots;
}

// Modulo a p of one chunk, on plain doubles (one_chunk.hpp): the positions n..1, then the
// correction. While a test observes the passes, the target holds the chunks after each. (Kept out
// of the choice, as the portable form below, so that the call of the vector kernels needs no
// frame.)
__attribute__((noinline)) int reduce_one_chunk(const ChunkNumber& from, int n, const ChunkNumber& p,
                                               ChunkNumber& into) {
  const OneChunkModulus m = one_chunk_modulus(p[0]);
  const bool observed = reduction_pass_observer != nullptr;
  clear_above(into, observed ? n : 0);
  if (observed) {
    for (int k = n; k >= 0; --k)
      into[k] = from[k];
  }
  double r = from[n];
  for (int j = n; j >= 1; --j) {
    r = reduce_position(r, from[j - 1], m, [&into, j, observed](double u, double high, double low) {
      if (!observed) return;
      into[j] = high;
      into[j - 1] = low;
      reduction_pass_observer(into, j, u);
    });
  }
  into[0] = correct_one_chunk(r, m, [&into, observed](double u, double chunk) {
    if (!observed) return;
    into[0] = chunk;
    reduction_pass_observer(into, -1, u);
  });
  into.top = 0;
  return 0;
}

// The portable form for a p of two chunks or more: the main loop, the correction, the top index.
__attribute__((noinline)) int reduce_on_portable(const ChunkNumber& from, int n,
                                                 const ChunkNumber& p, ChunkNumber& into) {
  reduce_portable(from, n, p, into);
  correct_remainder(into, p);
  into.top = highest_nonzero(into, p.top);
  return into.top;
}

#if RESIDUO_VECTOR_KERNELS
bool vector_reduction(const ChunkNumber& p) {
  return kernels_in_use() == Kernels::Vector && vector_reduction_fits(p.top);
}
#endif

}  // namespace

int reduce_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& p,
                    ChunkNumber& remainder) {
  assert(reducible(from, top, p, remainder));
  int remainder_top = 0;
  if (p.top == 0) {
    remainder_top = reduce_one_chunk(from, top, p, remainder);
  }
#if RESIDUO_VECTOR_KERNELS
  else if (vector_reduction(p)) {
    remainder_top = reduce_vector(from, top, p, remainder);
  }
#endif
  else {
    remainder_top = reduce_on_portable(from, top, p, remainder);
  }
  assert(chunks_valid(remainder, kChunkSlots - 1));
  return remainder_top;
}

void reduce_paired_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                            int paired_top, const ChunkNumber& p, ChunkNumber& remainder,
                            ChunkNumber& paired_remainder) {
  assert(reducible(from, top, p, remainder) &&
         reducible(paired_from, paired_top, p, paired_remainder));
  assert(&remainder != &paired_remainder && &from != &paired_remainder &&
         &paired_from != &remainder);
  if (p.top == 0) {
    reduce_one_chunk(from, top, p, remainder);
    reduce_one_chunk(paired_from, paired_top, p, paired_remainder);
  }
#if RESIDUO_VECTOR_KERNELS
  else if (vector_reduction(p)) {
    reduce_paired_vector(from, top, paired_from, paired_top, p, remainder, paired_remainder);
  }
#endif
  else if (p.top == kTopOfValueCorrection) {
    // The two corrections side by side (final_correction.hpp).
    reduce_portable(from, top, p, remainder);
    reduce_portable(paired_from, paired_top, p, paired_remainder);
    correct_paired_two_chunks(remainder, paired_remainder, p);
    remainder.top = highest_nonzero(remainder, p.top);
    paired_remainder.top = highest_nonzero(paired_remainder, p.top);
  } else {
    reduce_on_portable(from, top, p, remainder);
    reduce_on_portable(paired_from, paired_top, p, paired_remainder);
  }
  assert(chunks_valid(remainder, kChunkSlots - 1) &&
         chunks_valid(paired_remainder, kChunkSlots - 1));
}

}  // namespace bignum
