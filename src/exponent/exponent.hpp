// Modular exponentiation: the bits of the exponent q and the right-to-left square-and-multiply
// loop that computes x^q mod p into bignum::result.
#pragma once

#include <array>

namespace exponent {

constexpr int kBitSlots = 3501;

// Bit k of q, bit 0 first; each entry 0 or 1.
extern std::array<double, kBitSlots> q_bits;

enum class StepMode { Squaring, Multiplying };
// Which of square and result receives the next remainder; Squaring whenever power_modulo
// starts and ends.
extern StepMode step_mode;

// Takes the bits of q (bignum::q_chunks) by halving a copy of it in bignum::q_work, as many
// times as a logarithmic estimate of q's top bit says, and returns the top bit index.
int extract_exponent_bits();

// The top bit index the last extract_exponent_bits returned.
extern int top_bit_index;

// The logarithmic estimate of q's top bit index that extract_exponent_bits starts from, taken
// from the two top chunks of bignum::q_chunks. Never below q's top bit.
int estimate_top_bit();

// Computes x^q mod p into bignum::result from bignum::x_chunks, bignum::p_chunks and the bits
// of q up to `last_step`, the top bit index extract_exponent_bits returned. Calls
// print_empty_line once, after square and result have their starting values and before the
// first squaring.
void power_modulo(int last_step, void (*print_empty_line)());

// Zeroes what the report zeroes after every calculation: x_chunks, product, result, p_chunks,
// q_work and q_bits. q_chunks, square and remainder keep what they hold.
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
