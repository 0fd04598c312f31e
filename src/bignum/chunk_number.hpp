// Chunked decimal numbers: the representation every large number of a calculation uses, and
// the operations on them. Each operation takes what it reads and writes as parameters; the
// working arrays they run on belong to the driver (exponent/exponent.hpp).
//
// A ChunkNumber holds a non-negative integer as base-10^7 chunks, least significant first,
// each chunk an integer 0..9'999'999 held in a double. Every intermediate value of chunk
// arithmetic is an integer below 10^14 < 2^53, so all of it is exact in double precision.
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

// The same for a number whose chunks above `through` are 0 already: only chunks 0..through
// are written.
void zero_through(ChunkNumber& number, int through);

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

// Forms a × b into `into` (all 151 chunks rewritten), which must be neither a nor b, by the
// schoolbook method, and returns the product's top index (also stored in into.top), lowered at
// most once.
int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                    ChunkNumber& into);

// The same into an `into` whose 151 chunks are all 0 already (as zero() leaves them, or
// zero_through() after a product): only the product's own chunks are written, and those above
// stay 0, the same chunks as multiply_chunks leaves.
int multiply_into_zeros(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                        ChunkNumber& into);

// Reduces chunks 0..top of `from` modulo p into `into` (all 151 chunks rewritten) and returns the
// remainder's top index (also stored in into.top). Requires p >= 2 with a non-zero top chunk;
// `into` must be neither `from` nor p.
int reduce_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into);

// Two independent reductions modulo the same p, as two calls of reduce_modulo_p would leave
// them: `from` into `into` and `paired_from` into `paired_into`. The vector kernels run them in
// lockstep, a pass of each at a time. The top indices are left in the remainders' .top.
void reduce_paired_modulo_p(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                            int paired_top, const ChunkNumber& p, ChunkNumber& into,
                            ChunkNumber& paired_into);

// The same two into remainders whose 151 chunks are all 0 already (as zero() leaves them, or
// zero_through() after a remainder): the chunks above the reduced ones are not written again.
int reduce_into_zeros(const ChunkNumber& from, int top, const ChunkNumber& p, ChunkNumber& into);
void reduce_paired_into_zeros(const ChunkNumber& from, int top, const ChunkNumber& paired_from,
                              int paired_top, const ChunkNumber& p, ChunkNumber& into,
                              ChunkNumber& paired_into);

// Test hook: while set, called after every pass of the main loop (with its position) and every
// iteration of the final correction (position -1), with the trial quotient and the array being
// reduced into (`into` or `paired_into`), which then holds the chunks after that pass.
// Null in the program.
extern void (*reduction_pass_observer)(const ChunkNumber& target, int position, double quotient);

}  // namespace bignum
