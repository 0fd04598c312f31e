// Fuzz target: the arithmetic on arbitrary digit strings. The input's bytes become three texts
// of 1 to 255 digits (leading zeros possible) for x, q and p; they go through the same steps as
// a calculation (split, exponent bits, square-and-multiply, the zeroing after the report), once
// on every implementation of the chunk kernels the machine has, observed pass by pass and as the
// program runs them. Every pass of every reduction must leave the same trial quotient and chunks
// on both (compared through a digest of them), and the residue must equal GMP's x^q mod p, with
// every chunk in range, observed or not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bignum/chunk_number.hpp"
#include "bignum/kernels.hpp"
#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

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

// Digests of the passes of the reductions into remainder and into paired_remainder: their
// positions, trial quotients and chunks, in order.
struct Digest {
  std::uint64_t remainder = 0;
  std::uint64_t paired = 0;
  bool operator==(const Digest&) const = default;
};
Digest digest;

void mix(std::uint64_t& hash, double value) {
  // A zero quotient may come out as -0.0 on one side: equal to 0, but not in its bits.
  const double normal = value + 0.0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &normal, sizeof bits);
  hash = (hash ^ bits) * 0x100000001B3ULL;
}

void digest_pass(const bignum::ChunkNumber& target, int position, double quotient) {
  const bool paired = &target == &exponent::paired_remainder;
  const int product_top = paired ? exponent::paired_product.top : exponent::product.top;
  const int top = product_top > exponent::p_chunks.top ? product_top : exponent::p_chunks.top;
  std::uint64_t& hash = paired ? digest.paired : digest.remainder;
  mix(hash, position);
  mix(hash, quotient);
  for (int k = 0; k <= top; ++k)
    mix(hash, target[k]);
}

bool at_least_two(const std::string& digits) {
  const oracle::Mpz value(digits);
  return mpz_cmp_ui(value.v, 2) >= 0;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// One calculation as the dialogue runs it, on the given kernels, with every pass digested or as
// the program runs it, unobserved (the kernels take shortcuts where no test looks: the
// corrections of a p of two chunks straight from the registers, the one-chunk calculation);
// returns the residue and leaves the arrays as the report leaves them.
bignum::ChunkNumber calculate(const std::string& x, const std::string& q, const std::string& p,
                              bignum::Kernels kernels, bool observed = true) {
  bignum::use_kernels(kernels);
  digest = Digest{};
  bignum::reduction_pass_observer = observed ? digest_pass : nullptr;
  exponent::split_entries(x, q, p);
  const int top_bit_index = exponent::extract_exponent_bits();
  const bignum::ChunkNumber residue = exponent::power_modulo(top_bit_index, print_empty_line);
  bignum::reduction_pass_observer = nullptr;
  if (exponent::step_mode != exponent::StepMode::Squaring) fail("step mode not back to squaring");
  // What the report zeroes after every calculation; the rest carries over, as in a run.
  exponent::zero_working_arrays();
  return residue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  const std::string x = digits_from(data, end);
  const std::string q = digits_from(data, end);
  const std::string p = digits_from(data, end);

  // The dialogue accepts only values of at least 2.
  if (!at_least_two(x) || !at_least_two(q) || !at_least_two(p)) return 0;
  const bignum::ChunkNumber r = calculate(x, q, p, bignum::Kernels::Portable);
  const Digest portable = digest;
  if (!bignum::chunks_valid(r, r.top)) fail("residue chunks out of range");
  if (r.top > 0 && r[r.top] == 0) fail("residue top index on a zero chunk");
  const std::string shown = oracle::value_of(r, r.top);
  const std::string expected = oracle::powm(x, q, p);
  if (shown != expected) {
    std::fprintf(stderr, "x=%s\nq=%s\np=%s\nresidue %s, GMP %s\n", x.c_str(), q.c_str(), p.c_str(),
                 shown.c_str(), expected.c_str());
    std::abort();
  }
  const auto same_residue = [&r](const bignum::ChunkNumber& other, const char* what) {
    bool same = other.top == r.top;
    for (int k = 0; same && k <= r.top; ++k)
      same = other[k] == r[k];
    if (!same) fail(what);
  };
  same_residue(calculate(x, q, p, bignum::Kernels::Portable, false),
               "portable kernels unobserved: residue differs from the observed one");
  if (bignum::vector_kernels_supported()) {
    const bignum::ChunkNumber v = calculate(x, q, p, bignum::Kernels::Vector);
    if (!(digest == portable)) fail("vector kernels: a pass differs from the portable one");
    same_residue(v, "vector kernels: residue differs from the portable one");
    same_residue(calculate(x, q, p, bignum::Kernels::Vector, false),
                 "vector kernels unobserved: residue differs from the portable one");
  }
  return 0;
}
