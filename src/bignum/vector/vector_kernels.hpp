// The vector kernels, faster forms of the steps multiply_chunks and reduce_modulo_p, called by
// multiply.cpp and reduce.cpp when the vector kernels are in use (kernels.hpp) and the numbers fit
// them; each leaves exactly what its portable counterpart does, and writes its target as the
// steps do (chunk_number.hpp).
// They exist in x86-64 builds only (RESIDUO_VECTOR_KERNELS); elsewhere nothing declares them.
#pragma once

#include "bignum/chunk_number.hpp"

namespace bignum {

// True when the processor has AVX2 and FMA; asked once, at start-up (kernels.cpp).
bool processor_has_vector_kernels();

// multiply_chunks for operands whose product leaves room for its last column block: the blocks
// reach up to three columns past the top one.
constexpr bool vector_product_fits(int top_a, int top_b) {
  return top_a + top_b + 1 + 3 < kChunkSlots;
}
int multiply_vector(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                    ChunkNumber& target);

// reduce_modulo_p and reduce_paired_modulo_p for moduli of two chunks or more.
// The longest p the window holds: T + 2 chunks in 4 lanes of at most 10 rows (every p of up to
// 255 digits); a p of one chunk takes the one-chunk shortcut.
constexpr int kLongestVectorModulusTop = 4 * 10 - 2;
constexpr bool vector_reduction_fits(int top_p) {
  return top_p >= 1 && top_p <= kLongestVectorModulusTop;
}
int reduce_vector(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into);
void reduce_paired_vector(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                          int paired_top, const ChunkNumber& p, ChunkNumber& into,
                          ChunkNumber& paired_into);

}  // namespace bignum
