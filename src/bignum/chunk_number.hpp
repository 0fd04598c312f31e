// Chunked decimal numbers: the representation every large number of a calculation uses, and
// the global working arrays of the arithmetic.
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

// The working arrays. They live for the whole run and are zeroed in place, never reallocated.
extern ChunkNumber x_chunks;
extern ChunkNumber q_chunks;
extern ChunkNumber p_chunks;
extern ChunkNumber q_work;
extern ChunkNumber square;
extern ChunkNumber result;
extern ChunkNumber product;
extern ChunkNumber remainder;
// The product and remainder of a squaring formed beside a multiplication (the driver pairs the
// multiplication of one exponent step with the squaring of the next, which read the same square).
extern ChunkNumber paired_product;
extern ChunkNumber paired_remainder;

// Splits a text of 1..255 decimal digits (leading zeros allowed) into `target`, writing chunks
// 0..top and leaving the others as they are. Returns the top index, which is also stored in
// target.top. A zero top chunk from leading zeros is kept.
int split_into_chunks(std::string_view digits, ChunkNumber& target);

// Splits the modulus: as split_into_chunks, but leading zeros are dropped first (at least one
// digit is kept), so the top chunk of p is never 0 for p >= 1.
int split_modulus(std::string_view digits, ChunkNumber& target);

// Forms a × b into `product` (all 151 chunks rewritten) by the schoolbook method and returns
// the product's top index (also stored in product.top), lowered at most once.
int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b);

// The same into `target` (product or paired_product), which must be neither a nor b.
int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b,
                    ChunkNumber& target);

// Reduces `product` (top index product_top) modulo `p_chunks` into `remainder` and returns the
// remainder's top index (also stored in remainder.top). Requires p >= 2 and a non-zero top
// chunk of p.
int reduce_modulo_p(int product_top);

// Reduces `product` into `remainder` and `paired_product` (top index paired_top) into
// `paired_remainder`, as two calls of reduce_modulo_p would; the vector kernels run the two
// independent reductions in lockstep, a pass of each at a time. The top indices are left in the
// remainders' .top.
void reduce_paired_modulo_p(int product_top, int paired_top);

// Test hook: while set, called after every pass of the main loop (with its position) and every
// iteration of the final correction (position -1), with the trial quotient and the array being
// reduced into (remainder or paired_remainder), which then holds the chunks after that pass.
// Null in the program.
extern void (*reduction_pass_observer)(const ChunkNumber& target, int position, double quotient);

}  // namespace bignum
