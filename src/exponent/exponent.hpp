// Modular exponentiation: the bits of the exponent q, and the driver, which holds the working
// arrays of a calculation and runs the right-to-left square-and-multiply loop that computes
// x^q mod p into result.
#pragma once

#include <array>
#include <string_view>

#include "bignum/chunk_number.hpp"

namespace exponent {

constexpr int kBitSlots = 3501;

// Bits of an exponent, bit 0 first; each entry 0 or 1.
using ExponentBits = std::array<double, kBitSlots>;

// The logarithmic estimate of q's top bit index that bits_of starts from, taken from q's two
// top chunks. Never below q's top bit.
int estimate_top_bit(const bignum::ChunkNumber& q);

// Takes the bits of q into `bits` by halving a copy of q in `work`, as many times as
// estimate_top_bit says, and returns the top bit index. Chunks of `work` above q's top index
// are neither read nor written.
int bits_of(const bignum::ChunkNumber& q, bignum::ChunkNumber& work, ExponentBits& bits);

// The working arrays of the calculation. They live for the whole run and are zeroed in place,
// never reallocated; the driver (power_modulo.cpp) is the one that hands them to the arithmetic.
extern bignum::ChunkNumber x_chunks;
extern bignum::ChunkNumber q_chunks;
extern bignum::ChunkNumber p_chunks;
extern bignum::ChunkNumber q_work;
extern bignum::ChunkNumber square;
extern bignum::ChunkNumber result;
extern bignum::ChunkNumber product;
// The target of a step's reduction while a test observes the passes, copied into square or result
// after it; otherwise the steps reduce straight into square and result.
extern bignum::ChunkNumber remainder;
// The product and remainder of a squaring formed beside a multiplication (the driver pairs the
// multiplication of one exponent step with the squaring of the next, which read the same square;
// the remainder, as `remainder`, only while a test observes the passes).
extern bignum::ChunkNumber paired_product;
extern bignum::ChunkNumber paired_remainder;
// Bit k of q.
extern ExponentBits q_bits;

enum class StepMode { Squaring, Multiplying };
// Which of square and result takes the next remainder copied from a reduction's target (while a
// test observes the passes); Squaring whenever power_modulo starts and ends.
extern StepMode step_mode;

// Splits the entries x, q and p (1..255 digits each) into x_chunks, q_chunks and p_chunks; p
// without its leading zeros (bignum::split_modulus).
void split_entries(std::string_view x, std::string_view q, std::string_view p);

// The bits of q_chunks into q_bits, by way of q_work (bits_of); returns the top bit index.
int extract_exponent_bits();

// The top bit index the last extract_exponent_bits returned.
extern int top_bit_index;

// Computes x^q mod p into result from x_chunks, p_chunks and the bits of q up to `last_step`,
// the top bit index extract_exponent_bits returned, and returns result. Calls print_empty_line
// once, after square and result have their starting values and before the first squaring.
const bignum::ChunkNumber& power_modulo(int last_step, void (*print_empty_line)());

// Zeroes what the report zeroes after every calculation: x_chunks, product, result, p_chunks,
// q_work and q_bits. q_chunks, square and remainder keep what they hold, since every later use
// overwrites or zeroes them first.
void zero_working_arrays();

// Test hook: while set, power_modulo counts here its squarings and multiplications and notes
// the last step that multiplied (0 if none). Null in the program.
struct PowerTrace {
  int squarings = 0;
  int multiplications = 0;
  int last_multiplying_step = 0;
};
extern PowerTrace* power_trace;

}  // namespace exponent
