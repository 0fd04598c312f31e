// Chunked decimal numbers: the representation every large number of a calculation uses, and
// the steps on them: splitting an entry into chunks, the product, the reduction modulo p. Each
// step takes what it reads and writes as parameters; the working arrays they run on belong to
// the driver (exponent/exponent.hpp).
//
// A ChunkNumber holds a non-negative integer as base-10^7 chunks, least significant first,
// each chunk an integer 0..9'999'999 held in a double. Every value the chunk arithmetic forms is
// an integer below 2^53, so all of it is exact in double precision: a chunk times a chunk is
// below 10^14, a column of the product's chunk products below 7.5 * 10^15 (multiply.cpp), and
// every other intermediate value has its bound argued where it is formed.
//
// How the steps run. Each of multiply_chunks and reduce_modulo_p (and its paired form) chooses
// once per call among forms of the same step that leave the very same chunks: the portable one
// (multiply.cpp, reduce_portable.cpp), the vector kernels (vector/, on processors with AVX2 and
// FMA: kernels.hpp), and, where every number is one chunk, the shortcut on plain doubles
// (one_chunk.hpp). The final correction, the last part of every reduction, is final_correction.*.
#pragma once

#include <array>
#include <cfloat>
#include <limits>
#include <string_view>

// That exactness needs every double operation rounded once to IEEE binary64. A build whose
// doubles are evaluated in wider registers (the x87 unit of 32-bit x86) gets the rounding trick
// of the carries wrong and must not be made at all.
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::radix == 2 &&
                  std::numeric_limits<double>::digits == 53,
              "residuo's chunk arithmetic needs IEEE 754 binary64 doubles");
static_assert(FLT_EVAL_METHOD == 0,
              "residuo's chunk arithmetic needs each double operation rounded to double: on 32-bit "
              "x86 build with SSE2 arithmetic (-msse2 -mfpmath=sse), not the x87 unit");

namespace bignum {

constexpr int kChunkDigits = 7;
constexpr double kChunkBase = 10'000'000.0;
constexpr int kChunkSlots = 151;

struct ChunkNumber {
  // Aligned for the vector kernels, which read and write four chunks at a time.
  alignas(32) std::array<double, kChunkSlots> chunks{};
  // Index of the most significant chunk that belongs to the number. It may point at a zero
  // chunk (an entry typed with leading zeros); chunks above it are never read.
  int top = 0;

  double& operator[](int index) { return chunks[static_cast<std::size_t>(index)]; }
  double operator[](int index) const { return chunks[static_cast<std::size_t>(index)]; }
};

// Sets all chunks and the top index to zero, in place.
void zero(ChunkNumber& number);

// Clears the chunks from `written + 1` up to number.top, the old number's above the chunks a
// step has just written (0..written); chunks above number.top are 0 already.
void clear_above(ChunkNumber& number, int written);

// The index of the highest non-zero chunk from `highest` down, 0 when they are all 0: the top
// index of a remainder.
int highest_nonzero(const ChunkNumber& number, int highest);

// True when chunks 0..top are integers from 0 to 9'999'999 and top lies within 0..150: the
// invariant every operation relies on. Meant for assertions.
bool chunks_valid(const ChunkNumber& number, int top);

// Splits a text of 1..255 decimal digits (leading zeros allowed) into `target`, writing chunks
// 0..top and leaving the others as they are. Returns the top index, which is also stored in
// target.top. A zero top chunk from leading zeros is kept.
int split_into_chunks(std::string_view digits, ChunkNumber& target);

// Splits the modulus: as split_into_chunks, but leading zeros are dropped first (at least one
// digit is kept), so the top chunk of p is never 0 for p >= 1.
int split_modulus(std::string_view digits, ChunkNumber& target);

// The targets of the steps below. None of them reads its target before writing it: each writes
// every chunk its result occupies, and clears those its target's old number occupied above them,
// up to the target's top index on entry (above it a product or a remainder holds zeros, which
// every step keeps). So a product or a remainder needs no zeroing before it is formed, and no
// chunk left in one, stale or not, changes what comes out. This rather than a check that the
// target is zero: a step writes its own chunks anyway, the first row of a product is stored
// where it was added into zeros, and the old number's chunks above the new one are usually
// none, so it costs nothing, where a check would read every chunk it guards once more.

// Forms a × b into `product`, which must be neither a nor b, by the schoolbook method, and
// returns the product's top index (also stored in product.top), lowered at most once. Reads
// chunks 0..top_a of a and 0..top_b of b only; top_a + top_b + 1 <= 150.
int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                    ChunkNumber& product);

// Reduces chunks 0..top of `from` modulo p into `remainder` and returns the remainder's top
// index (also stored in remainder.top). Requires p >= 2 with a non-zero top chunk; `remainder`
// must be neither `from` nor p.
int reduce_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& remainder);

// Two independent reductions modulo the same p, as two calls of reduce_modulo_p would leave
// them: `from` into `remainder` and `paired_from` into `paired_remainder`. The vector kernels run
// them side by side, a pass of each at a time, and both kernel sets take their final corrections
// side by side where p has two chunks. The top indices are left in the remainders' .top.
void reduce_paired_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                            int paired_top, const ChunkNumber& p, ChunkNumber& remainder,
                            ChunkNumber& paired_remainder);

// Test hook: while set, called after every pass of the main loop (with its position) and every
// iteration of the final correction (position -1), with the trial quotient and the array being
// reduced into (`remainder` or `paired_remainder`), which then holds the chunks after that pass.
// Null in the program.
extern void (*reduction_pass_observer)(const ChunkNumber& target, int position, double quotient);

}  // namespace bignum
