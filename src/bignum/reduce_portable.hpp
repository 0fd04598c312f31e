// The portable form of the reduction's main loop for moduli of two chunks or more
// (reduce_portable.cpp), which reduce.cpp runs when the vector kernels are not in use, before
// the final correction (final_correction.hpp).
#pragma once

#include "bignum/chunk_number.hpp"

namespace bignum {

// The main loop of the reduction of chunks 0..n of `from` modulo p (p.top >= 1) into r, with
// the very passes and trial quotients of the plain steps: leaves in r chunks 0..T of the
// remainder before its final correction (below 10^(7(T + 1))) and zeros above them, up to
// what r's old number occupied (chunk_number.hpp); r's top index is left to the correction.
void reduce_portable(const ChunkNumber& from, int n, const ChunkNumber& p, ChunkNumber& r);

}  // namespace bignum
