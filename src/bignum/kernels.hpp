// Which implementation of the chunk kernels (products and reductions) runs: the portable one,
// plain C++, or the vector one, compiled for AVX2 and FMA alone, present in x86-64 builds only
// (src/bignum/vector) and run only on processors that have them. Both leave exactly the same chunks
// after every step; the choice is made once at start-up, and tests switch it to run every check on
// both.
#pragma once

namespace bignum {

enum class Kernels { Portable, Vector };

// True when this build has the vector kernels and the processor has AVX2 and FMA.
bool vector_kernels_supported();

namespace detail {
// The kernels in use; kernels.cpp sets it at start-up and in use_kernels.
extern Kernels active_kernels;
}  // namespace detail

// Vector from start-up on where supported, otherwise Portable. Inline: every product and
// reduction asks.
inline Kernels kernels_in_use() {
  return detail::active_kernels;
}

// For tests and benchmarks: runs the given kernels from now on. Vector only where supported.
void use_kernels(Kernels kernels);

}  // namespace bignum
