// The start-up choice of the chunk kernels.
#include "bignum/kernels.hpp"

#include <cassert>

namespace bignum {

namespace {

bool detect_vector_kernels() {
  // The initialisation of this file's globals may run before the compiler's own CPU probe.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const bool supported = detect_vector_kernels();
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
