// Exact floor division of integer-valued doubles, for the carries, borrows and trial quotients
// of the chunk arithmetic: in double precision, without a division and without a branch.
//
// Rounding to the nearest integer adds and removes 1.5 * 2^52: for a magnitude below 2^51 the
// sum lies where neighbouring doubles are 1 apart, so the addition rounds to an integer and the
// subtraction is exact.
//
// floor(t / d) for an integer t and an integer divisor 1 <= d <= 10^7 with |t / d| < 2^26, given
// inverse, the double nearest 1 / d: write t / d = q + f / d with q = floor(t / d) and f one of
// 0..d - 1. Then t / d - 1/2 + 1/(2d) lies between q - 1/2 + 1/(2d) and q + 1/2 - 1/(2d), at
// least 1/(2d) >= 5 * 10^-8 away from the two halves around q. Formed as t * inverse - offset,
// with offset the double nearest 1/2 - 1/(2d), it is off by less than
// |t / d| * 2^-51 + 2^-52 < 3.1 * 10^-8 (the rounding of inverse, of the product, of offset and
// of the difference), so its nearest integer is q.
#pragma once

#include "bignum/chunk_number.hpp"

namespace bignum {

constexpr double kRoundingShift = 6'755'399'441'055'744.0;  // 1.5 * 2^52

inline double nearest_integer(double x) {
  return (x + kRoundingShift) - kRoundingShift;
}

// A divisor with its inverse and offset, as above.
struct Divisor {
  double d;
  double inverse;
  double offset;
};

constexpr Divisor divisor_of(double d) {
  return {d, 1.0 / d, 0.5 - 0.5 / d};
}

constexpr Divisor kBaseDivisor = divisor_of(kChunkBase);

// floor(t / d) for an integer t with |t / d| < 2^26.
inline double floor_quotient(double t, const Divisor& divisor) {
  return nearest_integer(t * divisor.inverse - divisor.offset);
}

// floor(t / 10^7) for an integer |t| < 6.7 * 10^14: carries and borrows of chunks.
inline double chunk_quotient(double t) {
  return floor_quotient(t, kBaseDivisor);
}

// floor(t / 10^7) for an integer 0 <= t < 2^53 - 10^7, as for a column of chunk products:
// t * 10^-7 lies within 1/4 of t / 10^7, so its nearest integer q is floor(t / 10^7) or one
// more; t - q * 10^7 (q * 10^7 <= t + 10^7 < 2^53, so exact) lies in -10^7..10^7 - 1, and its
// own floor quotient, -1 or 0, corrects q.
inline double wide_chunk_quotient(double t) {
  const double q = nearest_integer(t * kBaseDivisor.inverse);
  return q + chunk_quotient(t - q * kChunkBase);
}

}  // namespace bignum
