// Whether the processor running the program can run the vector kernels.
#include "bignum/vector/vector_kernels.hpp"

namespace bignum {

bool processor_has_vector_kernels() {
  // kernels.cpp asks while the program's globals are being initialised, which may be before the
  // compiler's own probe of the processor has run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace bignum
