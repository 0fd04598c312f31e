// The kernel choice of a build without the vector kernels (WebAssembly): the portable kernels
// always, and the vector entry points present only for the linker, never reached.
#include <cassert>
#include <cstdlib>

#include "bignum/kernels.hpp"
#include "bignum/vector_kernels.hpp"

namespace bignum {

bool vector_kernels_supported() {
  return false;
}

Kernels kernels_in_use() {
  return Kernels::Portable;
}

void use_kernels(Kernels kernels) {
  assert(kernels == Kernels::Portable);
  (void)kernels;
}

void zero_vector(ChunkNumber&) {
  std::abort();
}
bool vector_product_fits(int, int) {
  return false;
}
int multiply_vector(const ChunkNumber&, int, const ChunkNumber&, int, ChunkNumber&) {
  std::abort();
}
bool vector_reduction_fits(int) {
  return false;
}
int reduce_vector(int) {
  std::abort();
}
void reduce_paired_vector(int, int) {
  std::abort();
}

}  // namespace bignum
