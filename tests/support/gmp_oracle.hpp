// Test support for the arithmetic: GMP as the independent oracle, conversions between chunk
// numbers and GMP integers, and seeded random digit texts whose seed can be replayed.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <random>
#include <string>

#include "bignum/chunk_number.hpp"
#include "support/test_seed.hpp"

namespace oracle {

// An owning mpz_t.
struct Mpz {
  mpz_t v{};
  Mpz() { mpz_init(v); }
  explicit Mpz(const std::string& digits) { mpz_init_set_str(v, digits.c_str(), 10); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(v); }
  std::string str() const {
    std::string text(mpz_sizeinbase(v, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, v);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
  }
};

// The value of chunks 0..top.
inline std::string value_of(const bignum::ChunkNumber& number, int top) {
  Mpz value;
  for (int k = top; k >= 0; --k) {
    mpz_mul_ui(value.v, value.v, 10'000'000UL);
    mpz_add_ui(value.v, value.v, static_cast<unsigned long>(number[k]));
  }
  return value.str();
}

// Writes the base-10^7 chunks of a value into `number` (at least min_top + 1 chunks, so a zero
// top chunk can be asked for) and returns the top index; chunks above it are left alone.
inline int set_chunks(bignum::ChunkNumber& number, const std::string& digits, int min_top = 0) {
  Mpz value(digits);
  int top = -1;
  while (mpz_sgn(value.v) != 0 || top < min_top) {
    ++top;
    number[top] = static_cast<double>(mpz_fdiv_q_ui(value.v, value.v, 10'000'000UL));
  }
  number.top = top;
  return top;
}

// The canonical decimal text of a digit text (leading zeros dropped, "0" kept).
inline std::string canonical(const std::string& digits) {
  return Mpz(digits).str();
}

// x^q mod p of three decimal texts, by mpz_powm.
inline std::string powm(const std::string& x, const std::string& q, const std::string& p) {
  Mpz value(x);
  Mpz e(q);
  Mpz m(p);
  mpz_powm(value.v, value.v, e.v, m.v);
  return value.str();
}

// The seed of every random test, named here too for the arithmetic's tests.
using test_support::test_seed;

class Random {
 public:
  explicit Random(std::uint64_t salt = 0) : engine_(test_seed() ^ (salt * 0x9E3779B97F4A7C15ULL)) {}

  int below(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(engine_); }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

  // A text of exactly `length` digits whose first digit is not 0 (for length 1: 1..9).
  std::string digits(int length) {
    std::string text(static_cast<std::size_t>(length), '0');
    for (char& c : text)
      c = static_cast<char>('0' + below(10));
    text[0] = static_cast<char>('1' + below(9));
    return text;
  }
  // A text of `length` characters, each digit 0..9, leading zeros possible.
  std::string any_digits(int length) {
    std::string text(static_cast<std::size_t>(length), '0');
    for (char& c : text)
      c = static_cast<char>('0' + below(10));
    return text;
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace oracle
