// The working arrays after a calculation: those the next one must find zero are zeroed in place;
// q_chunks, square and remainder keep what they hold, since every later use overwrites or
// zeroes them first.
#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

namespace exponent {

void zero_working_arrays() {
  bignum::zero(bignum::x_chunks);
  bignum::zero(bignum::product);
  bignum::zero(bignum::result);
  bignum::zero(bignum::p_chunks);
  bignum::zero(bignum::q_work);
  q_bits.fill(0.0);
}

}  // namespace exponent
