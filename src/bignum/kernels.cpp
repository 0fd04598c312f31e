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

}  // namespace

// Initialized after `supported`, which is defined above it; until then zero-initialization makes
// it read as Portable, the enumerator of value 0.
Kernels detail::active_kernels = supported ? Kernels::Vector : Kernels::Portable;

bool vector_kernels_supported() {
  return supported;
}

void use_kernels(Kernels kernels) {
  // Portable is accepted everywhere, Vector only where `supported` is true.
  assert(kernels == Kernels::Portable || supported);
  detail::active_kernels = kernels;
}

}  // namespace bignum
