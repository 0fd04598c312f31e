// The global working arrays of the arithmetic, zeroing in place, and the chunk invariant check.
#include "bignum/chunk_number.hpp"

#include <cmath>

namespace bignum {

ChunkNumber x_chunks;
ChunkNumber q_chunks;
ChunkNumber p_chunks;
ChunkNumber q_work;
ChunkNumber square;
ChunkNumber result;
ChunkNumber product;
ChunkNumber remainder;

void zero(ChunkNumber& number) {
  for (double& chunk : number.chunks)
    chunk = 0.0;
  number.top = 0;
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
