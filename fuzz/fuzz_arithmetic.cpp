// Fuzz target: the arithmetic on arbitrary digit strings. The input's bytes become three texts
// of 1 to 255 digits (leading zeros possible) for x, q and p; they go through the same steps as
// a calculation (split, exponent bits, square-and-multiply, the zeroing after the report), and
// the residue must equal GMP's x^q mod p, with every chunk in range.
#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

namespace {

constexpr std::size_t kEntryLimit = 255;

// A text of digits from the bytes: the first byte gives the length (1..255), each further byte
// one digit. Runs short when the input does.
std::string digits_from(const std::uint8_t*& data, const std::uint8_t* end) {
  if (data == end) return "2";
  const std::size_t length = *data++ % kEntryLimit + 1;
  std::string text;
  while (text.size() < length && data != end)
    text += static_cast<char>('0' + *data++ % 10);
  return text.empty() ? "2" : text;
}

void print_empty_line() {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  const std::string x = digits_from(data, end);
  const std::string q = digits_from(data, end);
  const std::string p = digits_from(data, end);

  mpz_t vx, vq, vp, expected, shown;
  mpz_init_set_str(vx, x.c_str(), 10);
  mpz_init_set_str(vq, q.c_str(), 10);
  mpz_init_set_str(vp, p.c_str(), 10);
  mpz_inits(expected, shown, nullptr);
  // The dialogue accepts only values of at least 2.
  if (mpz_cmp_ui(vx, 2) >= 0 && mpz_cmp_ui(vq, 2) >= 0 && mpz_cmp_ui(vp, 2) >= 0) {
    bignum::split_into_chunks(x, bignum::x_chunks);
    bignum::split_into_chunks(q, bignum::q_chunks);
    bignum::split_modulus(p, bignum::p_chunks);
    const int top_bit_index = exponent::extract_exponent_bits();
    exponent::power_modulo(top_bit_index, print_empty_line);

    const bignum::ChunkNumber& r = bignum::result;
    if (!bignum::chunks_valid(r, r.top)) {
      std::fprintf(stderr, "residue chunks out of range\n");
      std::abort();
    }
    if (r.top > 0 && r[r.top] == 0) {
      std::fprintf(stderr, "residue top index on a zero chunk\n");
      std::abort();
    }
    for (int k = r.top; k >= 0; --k) {
      mpz_mul_ui(shown, shown, 10'000'000UL);
      mpz_add_ui(shown, shown, static_cast<unsigned long>(r[k]));
    }
    mpz_powm(expected, vx, vq, vp);
    if (mpz_cmp(expected, shown) != 0) {
      gmp_fprintf(stderr, "x=%s\nq=%s\np=%s\nresidue %Zd, GMP %Zd\n", x.c_str(), q.c_str(),
                  p.c_str(), shown, expected);
      std::abort();
    }
    if (exponent::step_mode != exponent::StepMode::Squaring) {
      std::fprintf(stderr, "step mode not back to squaring\n");
      std::abort();
    }
    // What the report zeroes after every calculation; the rest carries over, as in a run.
    bignum::zero(bignum::x_chunks);
    bignum::zero(bignum::product);
    bignum::zero(bignum::result);
    bignum::zero(bignum::p_chunks);
    bignum::zero(bignum::q_work);
    exponent::q_bits.fill(0.0);
  }
  mpz_clears(vx, vq, vp, expected, shown, nullptr);
  return 0;
}
