// Right-to-left square-and-multiply: x^q mod p into result, one bit of q per step.
//
// Step k squares square (x^(2^(k-1)) mod p) into x^(2^k) mod p and, when bit k is 1, multiplies
// result by the new square. The multiplication of step k and the squaring of step k + 1 read the
// same square and nothing else of each other, so they are formed and reduced side by side; the
// numbers they leave, and every chunk on the way, are those of the plain order.
//
// The driver: it holds the working arrays of the calculation and is the one place that names
// them; the arithmetic it calls takes each array it reads or writes as a parameter.
#include <cassert>
#include <string_view>

#include "bignum/chunk_number.hpp"
#include "bignum/one_chunk.hpp"
#include "exponent/exponent.hpp"

namespace exponent {

using bignum::ChunkNumber;

ChunkNumber x_chunks;
ChunkNumber q_chunks;
ChunkNumber p_chunks;
ChunkNumber q_work;
ChunkNumber square;
ChunkNumber result;
ChunkNumber product;
ChunkNumber remainder;
ChunkNumber paired_product;
ChunkNumber paired_remainder;
ExponentBits q_bits{};
int top_bit_index = 0;

StepMode step_mode = StepMode::Squaring;
PowerTrace* power_trace = nullptr;

void split_entries(std::string_view x, std::string_view q, std::string_view p) {
  bignum::split_into_chunks(x, x_chunks);
  bignum::split_into_chunks(q, q_chunks);
  bignum::split_modulus(p, p_chunks);
}

int extract_exponent_bits() {
  top_bit_index = bits_of(q_chunks, q_work, q_bits);
  return top_bit_index;
}

void zero_working_arrays() {
  bignum::zero(x_chunks);
  bignum::zero(product);
  bignum::zero(result);
  bignum::zero(p_chunks);
  bignum::zero(q_work);
  q_bits.fill(0.0);
}

namespace {

// The highest chunk of result that may not be 0: result is zeroed whole when a calculation
// starts, then holds x's chunks, then remainders.
int result_extent = 0;

// Copies the remainder `from` into the number step_mode names. result is zeroed first, so no
// chunk of its starting value stays above the new top index (all of its 151 chunks, of which
// those above result_extent are 0 already); square keeps older chunks above its top index, which
// are never read.
void take_remainder(const ChunkNumber& from) {
  ChunkNumber& target = step_mode == StepMode::Squaring ? square : result;
  if (step_mode == StepMode::Multiplying) {
    for (int i = result_extent; i > from.top; --i)
      result[i] = 0.0;
    result_extent = from.top;
  }
  for (int i = from.top; i >= 0; --i)
    target[i] = from[i];
  target.top = from.top;
}

// While no test observes the passes, each step reduces straight into the number it leaves,
// square or result, and nothing is copied; a test that observes them tells the two reductions of a
// pair apart by their targets, remainder and paired_remainder, which are then copied. result's
// old chunks above its top index (x's, before the first multiplication) are cleared by the
// reduction itself (result_as_target).
bool reduce_in_place = true;

// result as the target of a reduction in place: its top index raised to result_extent, so that
// the reduction clears every chunk it may still hold above the remainder. result_extent follows
// the remainder's top index afterwards.
ChunkNumber& result_as_target() {
  result.top = result_extent;
  return result;
}

void square_alone() {
  const int squared = bignum::multiply_chunks(square, square.top, square, square.top, product);
  if (reduce_in_place) {
    bignum::reduce_modulo_p(product, squared, p_chunks, square);
    return;
  }
  bignum::reduce_modulo_p(product, squared, p_chunks, remainder);
  take_remainder(remainder);
}

void multiply_alone() {
  const int multiplied = bignum::multiply_chunks(square, square.top, result, result.top, product);
  if (reduce_in_place) {
    bignum::reduce_modulo_p(product, multiplied, p_chunks, result_as_target());
    result_extent = result.top;
    return;
  }
  step_mode = StepMode::Multiplying;
  bignum::reduce_modulo_p(product, multiplied, p_chunks, remainder);
  take_remainder(remainder);
  step_mode = StepMode::Squaring;
}

// The multiplication of the step before (result times square) and this step's squaring, both
// from square as the step before left it.
void multiply_and_square() {
  const int multiplied = bignum::multiply_chunks(square, square.top, result, result.top, product);
  const int squared =
      bignum::multiply_chunks(square, square.top, square, square.top, paired_product);
  if (reduce_in_place) {
    bignum::reduce_paired_modulo_p(product, multiplied, paired_product, squared, p_chunks,
                                   result_as_target(), square);
    result_extent = result.top;
    return;
  }
  step_mode = StepMode::Multiplying;
  bignum::reduce_paired_modulo_p(product, multiplied, paired_product, squared, p_chunks, remainder,
                                 paired_remainder);
  take_remainder(remainder);
  step_mode = StepMode::Squaring;
  take_remainder(paired_remainder);
}

void count_multiplication(int step) {
  if (power_trace == nullptr) return;
  ++power_trace->multiplications;
  power_trace->last_multiplying_step = step;
}

// x and p of one chunk: every square and remainder is then one chunk and every product two,
// so the steps multiply_chunks and reduce_modulo_p run in their one-chunk form on plain doubles
// (bignum/one_chunk.hpp), with the same products, passes and remainders as on the arrays, in the
// same order. Only chunk 0 of square and result changes. The arrays take over while a test
// observes the passes, which they report.
bool one_chunk_calculation(int top_x) {
  return top_x == 0 && p_chunks.top == 0 && bignum::reduction_pass_observer == nullptr;
}

void power_one_chunk(int last_step) {
  const bignum::OneChunkModulus modulus = bignum::one_chunk_modulus(p_chunks[0]);
  const auto reduced_product = [&modulus](double a, double b) {
    return bignum::reduce_one_chunk_product(bignum::one_chunk_product(a, b), modulus);
  };
  double squared = square[0];
  double multiplied = result[0];
  bool multiplication_due = false;
  for (int k = 1; k <= last_step; ++k) {
    if (multiplication_due) {
      multiplied = reduced_product(squared, multiplied);
      count_multiplication(k - 1);
    }
    squared = reduced_product(squared, squared);
    if (power_trace != nullptr) ++power_trace->squarings;
    multiplication_due = q_bits[static_cast<std::size_t>(k)] != 0.0;
  }
  if (multiplication_due) {
    multiplied = reduced_product(squared, multiplied);
    count_multiplication(last_step);
  }
  square[0] = squared;
  result[0] = multiplied;
}

}  // namespace

const ChunkNumber& power_modulo(int last_step, void (*print_empty_line)()) {
  assert(step_mode == StepMode::Squaring);
  assert(last_step >= 0 && last_step < kBitSlots);
  const int top_x = x_chunks.top;
  assert(bignum::chunks_valid(x_chunks, top_x));

  // x enters unreduced; square and result keep x's top index even when its top chunk is 0.
  bignum::zero(result);
  result_extent = top_x;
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

  if (one_chunk_calculation(top_x)) {
    power_one_chunk(last_step);
    return result;
  }

  reduce_in_place = bignum::reduction_pass_observer == nullptr;
  // The products and remainders need no zeroing: each step rewrites its own (bignum/
  // chunk_number.hpp), and none of the chunks they hold is read before it is written.
  bool multiplication_due = false;  // bit k - 1 was 1 and its multiplication is still to do
  for (int k = 1; k <= last_step; ++k) {
    if (multiplication_due) {
      multiply_and_square();
      count_multiplication(k - 1);
    } else {
      square_alone();
    }
    if (power_trace != nullptr) ++power_trace->squarings;
    assert(bignum::chunks_valid(square, square.top) && bignum::chunks_valid(result, result.top));
    multiplication_due = q_bits[static_cast<std::size_t>(k)] != 0.0;
  }
  if (multiplication_due) {
    multiply_alone();
    count_multiplication(last_step);
  }
  return result;
}

}  // namespace exponent
