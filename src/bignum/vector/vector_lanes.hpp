// Operations on two or four doubles at once, under one set of names for both widths, so that the
// vector reduction's passes are written once for one reduction (two lanes, SSE registers) and
// for two side by side (four lanes, AVX registers). Only code compiled with VECTOR_KERNEL (or
// inlined into it) may use them (vector_chunks.hpp).
#pragma once

#include <immintrin.h>

#include "bignum/vector/vector_chunks.hpp"

namespace bignum {

// The vector of N reductions' lanes: two for one reduction, four for two side by side.
template <int N>
struct LaneVector;
template <>
struct LaneVector<1> {
  using type = __m128d;
};
template <>
struct LaneVector<2> {
  using type = __m256d;
};

// Operations on them.
namespace lane {
VECTOR_INLINE __m128d add(__m128d a, __m128d b) {
  return _mm_add_pd(a, b);
}
VECTOR_INLINE __m256d add(__m256d a, __m256d b) {
  return _mm256_add_pd(a, b);
}
VECTOR_INLINE __m128d sub(__m128d a, __m128d b) {
  return _mm_sub_pd(a, b);
}
VECTOR_INLINE __m256d sub(__m256d a, __m256d b) {
  return _mm256_sub_pd(a, b);
}
VECTOR_INLINE __m128d both(__m128d a, __m128d b) {
  return _mm_and_pd(a, b);
}
VECTOR_INLINE __m256d both(__m256d a, __m256d b) {
  return _mm256_and_pd(a, b);
}
VECTOR_INLINE __m128d but_not(__m128d a, __m128d b) {
  return _mm_andnot_pd(b, a);
}
VECTOR_INLINE __m256d but_not(__m256d a, __m256d b) {
  return _mm256_andnot_pd(b, a);
}
VECTOR_INLINE __m128d fmsub(__m128d a, __m128d b, __m128d c) {
  return _mm_fmsub_pd(a, b, c);
}
VECTOR_INLINE __m256d fmsub(__m256d a, __m256d b, __m256d c) {
  return _mm256_fmsub_pd(a, b, c);
}
VECTOR_INLINE __m128d fmadd(__m128d a, __m128d b, __m128d c) {
  return _mm_fmadd_pd(a, b, c);
}
VECTOR_INLINE __m256d fmadd(__m256d a, __m256d b, __m256d c) {
  return _mm256_fmadd_pd(a, b, c);
}
VECTOR_INLINE __m128d fnmadd(__m128d a, __m128d b, __m128d c) {
  return _mm_fnmadd_pd(a, b, c);
}
VECTOR_INLINE __m256d fnmadd(__m256d a, __m256d b, __m256d c) {
  return _mm256_fnmadd_pd(a, b, c);
}
// b where the mask's sign bit is set, a elsewhere.
VECTOR_INLINE __m128d blend(__m128d a, __m128d b, __m128d mask) {
  return _mm_blendv_pd(a, b, mask);
}
VECTOR_INLINE __m256d blend(__m256d a, __m256d b, __m256d mask) {
  return _mm256_blendv_pd(a, b, mask);
}
// Each pair of lanes swapped, its first lane in both, its second lane in both.
VECTOR_INLINE __m128d swapped(__m128d a) {
  return _mm_permute_pd(a, 0b01);
}
VECTOR_INLINE __m256d swapped(__m256d a) {
  return _mm256_permute_pd(a, 0b0101);
}
VECTOR_INLINE __m128d second_twice(__m128d a) {
  return _mm_unpackhi_pd(a, a);
}
VECTOR_INLINE __m256d second_twice(__m256d a) {
  return _mm256_unpackhi_pd(a, a);
}
VECTOR_INLINE __m128d first_twice(__m128d a) {
  return _mm_movedup_pd(a);
}
VECTOR_INLINE __m256d first_twice(__m256d a) {
  return _mm256_movedup_pd(a);
}
VECTOR_INLINE __m128d nearest(__m128d a) {
  return _mm_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
VECTOR_INLINE __m256d nearest(__m256d a) {
  return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
VECTOR_INLINE __m128d floor(__m128d a) {
  return _mm_floor_pd(a);
}
VECTOR_INLINE __m256d floor(__m256d a) {
  return _mm256_floor_pd(a);
}
template <int predicate>
VECTOR_INLINE __m128d compare(__m128d a, __m128d b) {
  return _mm_cmp_pd(a, b, predicate);
}
template <int predicate>
VECTOR_INLINE __m256d compare(__m256d a, __m256d b) {
  return _mm256_cmp_pd(a, b, predicate);
}
VECTOR_INLINE int signs(__m128d a) {
  return _mm_movemask_pd(a);
}
VECTOR_INLINE int signs(__m256d a) {
  return _mm256_movemask_pd(a);
}
template <int N>
VECTOR_INLINE typename LaneVector<N>::type load(const double* values) {
  if constexpr (N == 1) {
    return _mm_load_pd(values);
  } else {
    return _mm256_load_pd(values);
  }
}
// The two lanes of reduction r, and v with them replaced.
template <int r>
VECTOR_INLINE __m128d pair_of(__m128d v) {
  static_assert(r == 0);
  return v;
}
template <int r>
VECTOR_INLINE __m128d pair_of(__m256d v) {
  return _mm256_extractf128_pd(v, r);
}
template <int r>
VECTOR_INLINE __m128d with_pair(__m128d, __m128d pair) {
  static_assert(r == 0);
  return pair;
}
template <int r>
VECTOR_INLINE __m256d with_pair(__m256d v, __m128d pair) {
  return _mm256_insertf128_pd(v, pair, r);
}
}  // namespace lane

}  // namespace bignum
