// Building blocks of the vector kernels: four chunks at a time in AVX2 registers, with fused
// multiply-adds. Only code compiled with VECTOR_KERNEL (or inlined into it) may use them, and it
// runs only where the processor has AVX2 and FMA (kernels.hpp).
//
// Exactness. A fused multiply-add computes a * b + c exactly and rounds once. Whenever that
// exact value is an integer of magnitude below 2^53 it is representable, so the rounding leaves
// it unchanged: such an FMA gives the same integer as the multiplication and addition of the
// plain steps, each exact there too. Every FMA below that forms a chunk, a column sum or a
// difference is of this kind; the bound is stated beside each. The one other use of FMA is the
// floor quotient, whose rounding is argued below.
#pragma once

#include <immintrin.h>

#include <cmath>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"

// The vector kernels and their helpers: compiled for AVX2 and FMA whatever the build's flags.
#define VECTOR_KERNEL __attribute__((target("avx2,fma")))
#define VECTOR_INLINE __attribute__((target("avx2,fma"), always_inline)) inline
// What only the test hook runs: kept out of the kernels' loops, whose registers it would take.
#define VECTOR_OBSERVED __attribute__((target("avx2,fma"), noinline))

namespace bignum::vector {

// floor(t / d) for an integer t with |t / d| < 2^26, from the divisor's inverse and offset
// (chunk_division.hpp) with one rounding fewer than floor_quotient: the FMA rounds
// t * inverse - offset once, so its error is below |t / d| * 2^-53 (the rounding of inverse) plus
// half a unit of the result, at most 2^-28, plus 2^-54 for the offset: under 1.3 * 10^-8, well
// inside the 5 * 10^-8 by which t / d - 1/2 + 1/(2d) stays away from the halves around the
// quotient. Rounding to the nearest integer then gives floor(t / d) exactly. (A quotient 0 can
// come out as -0.0, which equals 0 and subtracts nothing.)
VECTOR_INLINE double floor_quotient(double t, const Divisor& divisor) {
  // One vfmsub and one vroundsd here (nearbyint rounds to nearest, the default mode).
  return std::nearbyint(std::fma(t, divisor.inverse, -divisor.offset));
}

// The same on four lanes, for the divisor 10^7: carries and borrows of chunks.
VECTOR_INLINE __m256d chunk_quotient(__m256d t) {
  const __m256d inverse = _mm256_set1_pd(kBaseDivisor.inverse);
  const __m256d offset = _mm256_set1_pd(kBaseDivisor.offset);
  return _mm256_round_pd(_mm256_fmsub_pd(t, inverse, offset),
                         _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// t - 10^7 * q, for a quotient q of t: exact whenever the result is an integer below 2^53.
VECTOR_INLINE __m256d less_base_times(__m256d t, __m256d q) {
  return _mm256_fnmadd_pd(q, _mm256_set1_pd(kChunkBase), t);
}

// [below[3], v[0], v[1], v[2]]: each lane takes the value of the lane under it, lane 0 that of
// the top lane of `below`.
VECTOR_INLINE __m256d shift_up(__m256d below, __m256d v) {
  return _mm256_shuffle_pd(_mm256_permute2f128_pd(below, v, 0x21), v, 0b0101);
}

// Sets chunks[from..to - 1] to 0. The zero register is hidden from the compiler at every store:
// otherwise it recognises the loop as a fill and calls memset or emits a string instruction,
// both slow to start for the few dozen chunks a calculation's arrays hold.
VECTOR_INLINE void zero_chunks(double* chunks, int from, int to) {
  __m256d zero = _mm256_setzero_pd();
  int k = from;
  for (; k + 4 <= to; k += 4) {
    asm("" : "+x"(zero));
    _mm256_storeu_pd(chunks + k, zero);
  }
  for (; k < to; ++k) {
    asm("" : "+x"(zero));
    _mm_store_sd(chunks + k, _mm256_castpd256_pd128(zero));
  }
}

// True when some lane has its sign bit set: a negative value (-0.0 never occurs here) or a lane
// of a comparison that held.
VECTOR_INLINE bool any_sign_bit(__m256d v) {
  return _mm256_movemask_pd(v) != 0;
}

}  // namespace bignum::vector
