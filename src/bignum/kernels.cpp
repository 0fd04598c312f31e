// The start-up choice of the chunk kernels.
#include "bignum/kernels.hpp"

#include <cassert>

#if RESIDUO_VECTOR_KERNELS
#include "bignum/vector/vector_kernels.hpp"
#endif

namespace bignum {

namespace {

#if RESIDUO_VECTOR_KERNELS
const bool supported = processor_has_vector_kernels();
#else
constexpr bool supported = false;
#endif
Kernels active = supported ? Kernels::Vector : Kernels::Portable;

}  // namespace

bool vector_kernels_supported() {
  return supported;
}

Kernels kernels_in_use() {
  return active;
}

void use_kernels(Kernels kernels) {
  assert(kernels == Kernels::Portable || supported);
  active = kernels;
}

}  // namespace bignum
