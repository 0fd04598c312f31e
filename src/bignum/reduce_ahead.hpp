// The portable reduction with each position's passes found ahead of its chunks (reduce_ahead.cpp),
// called by reduce.cpp for moduli of two chunks or more when the vector kernels are not in use.
#pragma once

#include "bignum/chunk_number.hpp"

namespace bignum {

// The chunks 0..n of `from` modulo p (p.top >= 1) into r, with the very passes, trial quotients
// and final correction of the plain steps; returns r's top index. With `zeroed`, r is all zeros
// already and is not zeroed again.
int reduce_ahead(const ChunkNumber& from, int n, const ChunkNumber& p, ChunkNumber& r, bool zeroed);

}  // namespace bignum
