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

// Computes x^q mod p into bignum::result from bignum::x_chunks, bignum::p_chunks and the bits
// of q up to top_bit_index. Calls print_empty_line once, after square and result have their
// starting values and before the first squaring.
void power_modulo(int top_bit_index, void (*print_empty_line)());

}  // namespace exponent
