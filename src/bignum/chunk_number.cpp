// Zeroing in place, clearing what a step's target held above its new number, the top index of a
// remainder, and the chunk invariant check.
#include "bignum/chunk_number.hpp"

#include <cassert>
#include <cmath>

namespace bignum {

void zero(ChunkNumber& number) {
  number.chunks.fill(0.0);
  number.top = 0;
}

void clear_above(ChunkNumber& number, int written) {
  assert(written >= 0 && written < kChunkSlots);
  for (int k = number.top; k > written; --k)
    number[k] = 0.0;
}

int highest_nonzero(const ChunkNumber& number, int highest) {
  for (int k = highest; k > 0; --k) {
    if (number[k] > 0.0) return k;
  }
  return 0;
}

bool chunks_valid(const ChunkNumber& number, int top) {
  if (top < 0 || top >= kChunkSlots) return false;
  for (int k = 0; k <= top; ++k) {
    const double chunk = number[k];
    if (!(chunk >= 0.0 && chunk < kChunkBase && chunk == std::floor(chunk))) return false;
  }
  return true;
}

}  // namespace bignum
