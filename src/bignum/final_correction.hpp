// The last step of a reduction, shared by the reduction kernels that leave their remainder as
// digits in a ChunkNumber.
#pragma once

#include "bignum/chunk_number.hpp"

namespace bignum {

// With every chunk of r above p's top index T zero and chunks 0..T digits, subtracts multiples
// of p until r < p: each trial quotient floor(R[T] / e), with e = P[T] + 1, or P[T] itself when
// R[T] = P[T]. Reports each step to reduction_pass_observer as position -1.
void correct_remainder(ChunkNumber& r, const ChunkNumber& p);

}  // namespace bignum
