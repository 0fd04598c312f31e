// The vector kernels, called by multiply.cpp and reduce.cpp when the vector kernels are in use
// (kernels.hpp) and the numbers fit them; each leaves exactly what its portable counterpart does.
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
// With `zeroed`, target's chunks are all 0 already, and those above the column blocks are left
// as they are.
int multiply_vector(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                    ChunkNumber& target, bool zeroed);

// reduce_modulo_p and reduce_paired_modulo_p for moduli of two chunks or more; with `zeroed`,
// the remainders' chunks are all 0 already and those above the reduced ones are left as they are.
bool vector_reduction_fits(int top_p);
int reduce_vector(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into,
                  bool zeroed);
void reduce_paired_vector(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                          int paired_top, const ChunkNumber& p, ChunkNumber& into,
                          ChunkNumber& paired_into, bool zeroed);

}  // namespace bignum
