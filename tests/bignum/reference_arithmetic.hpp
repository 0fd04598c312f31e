// The arithmetic written out step by step in double precision, as the plain reference the fast
// code in src/bignum is checked against value for value (and measured against in bench/). It
// keeps its own working arrays, so it can run beside the program's arithmetic on the same
// inputs; it records the passes of every reduction and can report the state after each pass.
#pragma once

#include <array>

#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

namespace reference {

using bignum::ChunkNumber;

extern ChunkNumber product;
extern ChunkNumber remainder;
extern ChunkNumber square;
extern ChunkNumber result;
extern ChunkNumber q_work;
extern std::array<double, exponent::kBitSlots> q_bits;

// Passes per position of the main loop and iterations of the final correction of the last
// reduction, recorded always.
struct ReductionTrace {
  std::array<int, bignum::kChunkSlots> passes{};
  int corrections = 0;
};
extern ReductionTrace trace;

// When set, called after every pass of the main loop (with its position j) and every iteration
// of the final correction (position -1), with the trial quotient; `remainder` then holds the
// chunks after that pass.
extern void (*pass_observer)(int position, double quotient);

// When set, called after every multiplication of power_modulo and its reduction, before the
// remainder is copied: `product` and `remainder` hold their results, and a and b are the
// operands the product was formed from (the same object for a squaring).
extern void (*step_observer)(const ChunkNumber& a, const ChunkNumber& b);

// a × b into `product`, row by row with a carry per row; returns the top index.
int multiply_chunks(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b);

// `product` (top index product_top) modulo p into `remainder`; returns the top index.
int reduce_modulo_p(int product_top, const ChunkNumber& p);

// The bits of q into q_bits by repeated halving of q_work, as many as q's exact bit length;
// returns the top bit index, that of q's highest 1 bit (0 for q = 0).
int extract_exponent_bits(const ChunkNumber& q);

// x^q mod p into `result`, with the bits from extract_exponent_bits.
void power_modulo(const ChunkNumber& x, const ChunkNumber& p, int top_bit_index);

}  // namespace reference
