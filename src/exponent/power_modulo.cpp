// Right-to-left square-and-multiply: x^q mod p into bignum::result, one bit of q per step.
#include <cassert>

#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

namespace exponent {

using bignum::multiply_chunks;
using bignum::reduce_modulo_p;
using bignum::remainder;
using bignum::result;
using bignum::square;
using bignum::x_chunks;

StepMode step_mode = StepMode::Squaring;
PowerTrace* power_trace = nullptr;

namespace {

// Copies the remainder of the last reduction into the number step_mode names. result is
// zeroed first, so no chunk of its starting value stays above the new top index; square keeps
// older chunks above its top index, which are never read.
void take_remainder(int remainder_top) {
  bignum::ChunkNumber& target = step_mode == StepMode::Squaring ? square : result;
  if (step_mode == StepMode::Multiplying) bignum::zero(result);
  for (int i = remainder_top; i >= 0; --i)
    target[i] = remainder[i];
  target.top = remainder_top;
}

}  // namespace

void power_modulo(int top_bit_index, void (*print_empty_line)()) {
  assert(step_mode == StepMode::Squaring);
  assert(top_bit_index >= 0 && top_bit_index < kBitSlots);
  const int top_x = x_chunks.top;
  assert(bignum::chunks_valid(x_chunks, top_x));

  // x enters unreduced; square and result keep x's top index even when its top chunk is 0.
  for (int k = top_x; k >= 0; --k) {
    square[k] = x_chunks[k];
    result[k] = x_chunks[k];
  }
  square.top = top_x;
  result.top = top_x;
  if (q_bits[0] == 0.0) {
    // x's chunks stay above this top index until the first multiplication zeroes result.
    result[0] = 1.0;
    result.top = 0;
  }

  if (print_empty_line != nullptr) print_empty_line();

  for (int k = 1; k <= top_bit_index; ++k) {
    // Square first: square becomes x^(2^k) mod p.
    take_remainder(reduce_modulo_p(multiply_chunks(square, square.top, square, square.top)));
    bignum::zero(remainder);
    bignum::zero(bignum::product);
    if (power_trace != nullptr) ++power_trace->squarings;

    if (q_bits[static_cast<std::size_t>(k)] != 0.0) {
      step_mode = StepMode::Multiplying;
      take_remainder(reduce_modulo_p(multiply_chunks(square, square.top, result, result.top)));
      step_mode = StepMode::Squaring;
      if (power_trace != nullptr) {
        ++power_trace->multiplications;
        power_trace->last_multiplying_step = k;
      }
    }
    bignum::zero(remainder);
    assert(bignum::chunks_valid(square, square.top) && bignum::chunks_valid(result, result.top));
  }
}

}  // namespace exponent
