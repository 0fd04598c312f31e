// The fast arithmetic against the plain step-by-step reference, value for value: for every
// multiplication and reduction of whole calculations the product, the remainder, the top
// indices, the passes per position and the correction iterations, and, pass by pass, the trial
// quotient and the chunks after it; then the residue and the top bit index of the calculation.
// Random entries of every length and the shapes that stress the trial divisor and the borrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/reference_arithmetic.hpp"
#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

namespace {

using bignum::ChunkNumber;
using bignum::kChunkSlots;

// One pass (or correction iteration) as an observer sees it.
struct Pass {
  int position;
  double quotient;
  std::vector<double> chunks;
  bool operator==(const Pass&) const = default;
};

std::vector<Pass> reference_passes;
std::vector<Pass> fast_passes;

// Chunks 0 to the larger of the product's and p's top index: all a reduction works on.
Pass noted(int position, double quotient, const ChunkNumber& remainder, int product_top) {
  const int top = product_top > bignum::p_chunks.top ? product_top : bignum::p_chunks.top;
  const auto* first = remainder.chunks.data();
  return {position, quotient, {first, first + top + 1}};
}

void note_reference_pass(int position, double quotient) {
  reference_passes.push_back(
      noted(position, quotient, reference::remainder, reference::product.top));
}

void note_fast_pass(int position, double quotient) {
  fast_passes.push_back(noted(position, quotient, bignum::remainder, bignum::product.top));
}

std::string describe(const std::vector<double>& chunks) {
  std::string text;
  for (const double chunk : chunks)
    text += std::to_string(static_cast<long long>(chunk)) + " ";
  return text;
}

// The fast reduction of bignum::product modulo bignum::p_chunks against the reference's last
// reduction of the same product: every chunk of the remainder, the top index, the counts and
// the passes one by one.
void expect_same_reduction(int reference_top) {
  bignum::ReductionTrace trace;
  bignum::reduction_trace = &trace;
  bignum::reduction_pass_observer = note_fast_pass;
  const int top = bignum::reduce_modulo_p(bignum::product.top);
  bignum::reduction_trace = nullptr;
  bignum::reduction_pass_observer = nullptr;

  ASSERT_EQ(top, reference_top);
  ASSERT_EQ(bignum::remainder.top, reference::remainder.top);
  ASSERT_EQ(bignum::remainder.chunks, reference::remainder.chunks);
  ASSERT_EQ(trace.passes, reference::trace.passes);
  ASSERT_EQ(trace.corrections, reference::trace.corrections);
  ASSERT_EQ(fast_passes.size(), reference_passes.size());
  for (std::size_t k = 0; k < fast_passes.size(); ++k) {
    const Pass& fast = fast_passes[k];
    const Pass& slow = reference_passes[k];
    ASSERT_EQ(fast, slow) << "pass " << k << " at position " << slow.position << ": quotient "
                          << fast.quotient << " against " << slow.quotient << "\nchunks "
                          << describe(fast.chunks) << "\nagainst " << describe(slow.chunks);
  }
}

// Called by the reference driver after each of its multiplications and reductions: repeats
// both with the fast code on the same operands and compares.
void check_step(const ChunkNumber& a, const ChunkNumber& b) {
  bignum::square = a;
  bignum::result = b;
  const ChunkNumber& outer = &a == &b ? bignum::square : bignum::result;
  const int product_top = bignum::multiply_chunks(bignum::square, a.top, outer, b.top);
  ASSERT_EQ(product_top, reference::product.top);
  ASSERT_EQ(bignum::product.chunks, reference::product.chunks);

  fast_passes.clear();
  expect_same_reduction(reference::remainder.top);
  reference_passes.clear();
}

class ReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reference::pass_observer = note_reference_pass;
    reference_passes.clear();
    fast_passes.clear();
  }
  void TearDown() override {
    reference::pass_observer = nullptr;
    reference::step_observer = nullptr;
  }
};

// A whole calculation by the reference, each step repeated by the fast code, then the whole
// calculation by the program's own functions; both residues against GMP.
void expect_same_calculation(const std::string& x, const std::string& q, const std::string& p) {
  SCOPED_TRACE("x = " + x + "\nq = " + q + "\np = " + p + "\nseed " +
               std::to_string(oracle::test_seed()));
  bignum::split_into_chunks(x, bignum::x_chunks);
  bignum::split_into_chunks(q, bignum::q_chunks);
  bignum::split_modulus(p, bignum::p_chunks);

  reference::pass_observer = note_reference_pass;
  reference::step_observer = check_step;
  reference_passes.clear();
  const int reference_bits = reference::extract_exponent_bits(bignum::q_chunks);
  reference::power_modulo(bignum::x_chunks, bignum::p_chunks, reference_bits);
  reference::step_observer = nullptr;
  if (::testing::Test::HasFatalFailure()) return;

  const int bits = exponent::extract_exponent_bits();
  ASSERT_EQ(bits, reference_bits);
  for (int k = 0; k <= bits; ++k)
    ASSERT_EQ(exponent::q_bits[static_cast<std::size_t>(k)],
              reference::q_bits[static_cast<std::size_t>(k)])
        << "bit " << k;
  exponent::power_modulo(bits, nullptr);
  const int top = bignum::result.top;
  ASSERT_EQ(top, reference::result.top);
  for (int k = 0; k <= top; ++k)
    ASSERT_EQ(bignum::result[k], reference::result[k]) << "chunk " << k;
  EXPECT_EQ(oracle::value_of(bignum::result, top), oracle::powm(x, q, p));
}

// Random entries of every length; most exponents short, so that the moduli and bases can vary
// widely within a few seconds, some of the full 255 digits.
TEST_F(ReferenceTest, RandomCalculations) {
  oracle::Random random(61);
  for (int round = 0; round < 60; ++round) {
    const std::string x = random.digits(random.between(1, 255));
    std::string q = random.digits(round % 20 == 0 ? 255 : random.between(1, 12));
    std::string p = random.digits(random.between(1, 255));
    if (q == "1") q = "2";  // the dialogue refuses entries below 2
    if (p == "1") p = "7";
    expect_same_calculation(x, q, p);
    if (HasFatalFailure()) return;
  }
}

// The shapes that take the most passes and borrows: p's top chunk 1 over zero chunks (trial
// divisor 2), p = 10^7, p = 2, one-chunk p, all nines, bases equal to p, next to p and multiples
// of it, and entries typed with leading zeros.
TEST_F(ReferenceTest, AdversarialCalculations) {
  const std::string nines(255, '9');
  const std::string power_252 = "1" + std::string(252, '0');
  const std::string power_245 = "1" + std::string(245, '0');
  struct Case {
    std::string x, q, p;
  };
  const std::vector<Case> cases = {
      {nines, "987654321987", power_252},
      {nines, "123456789", power_245},
      {nines.substr(0, 100), "99999", "10000000"},
      {nines, "12345678", "2"},
      {nines, "9999999", "3"},
      {nines.substr(0, 60), "65537", "9999999"},
      {nines, "1000001", "10000001"},
      {nines, "77777", nines},
      {nines.substr(0, 200), "4444", nines.substr(0, 7)},
      {power_252, "5555", power_252},                         // x = p
      {"2" + std::string(252, '0'), "31", power_252},         // x = 2p
      {"9" + std::string(251, '9'), "257", power_252},        // x = p - 1
      {"1" + std::string(251, '0') + "1", "259", power_252},  // x = p + 1
      {"0000000000000000000000000000123456789", "00000000000000000000000000000000000000017",
       "98765432109876543210"},
      {std::string(254, '0') + "7", std::string(254, '0') + "2", power_252},
      {"10000000" + std::string(49, '0'), "0000000000000005", "8" + std::string(21, '0')},
      {"1" + std::string(140, '0'), "33", "1" + std::string(70, '0')},
      {"123456789", "1000000", "1" + std::string(13, '0') + "1"},
  };
  for (const Case& c : cases) {
    expect_same_calculation(c.x, c.q, c.p);
    if (HasFatalFailure()) return;
  }
}

// The worst shape at full size: a random 255-digit base and exponent with p = 10^252.
TEST_F(ReferenceTest, FullSizeWorstShape) {
  oracle::Random random(62);
  expect_same_calculation(random.digits(255), random.digits(255), "1" + std::string(252, '0'));
}

// Single reductions of products of any top index up to 150 against moduli of every shape, with
// top chunks at and around the trial divisor (R[j] = d takes the one-chunk trial), runs of zero
// chunks that borrows cascade through, and multiples of p with a little added or taken away.
TEST_F(ReferenceTest, SingleReductions) {
  oracle::Random random(63);
  for (int round = 0; round < 3000; ++round) {
    std::string p;
    switch (round % 6) {
      case 0:
        p = "1" + std::string(static_cast<std::size_t>(7 * random.between(0, 36)), '0');
        if (p == "1") p = "2";
        break;
      case 1:
        p = std::to_string(random.between(2, 9'999'999));
        break;
      case 2:  // a top chunk of any size over up to 35 random chunks: at most 252 digits
        p = std::to_string(random.between(1, 9'999'999)) +
            random.any_digits(7 * random.between(1, 35));
        break;
      case 3:
        p = std::string(static_cast<std::size_t>(random.between(1, 255)), '9');
        break;
      default:
        p = random.digits(random.between(2, 255));
        break;
    }
    bignum::split_modulus(p, bignum::p_chunks);
    const int top_p = bignum::p_chunks.top;
    const double top_chunk = bignum::p_chunks[top_p];
    const double d = top_p >= 1 ? top_chunk + 1.0 : top_chunk;

    ChunkNumber value;
    const int n = random.below(round % 5 == 0 ? 151 : 75);
    const int shape = random.below(4);
    if (shape == 0 && top_p + 1 <= n) {
      // A multiple of p, shifted, plus or minus a small amount through zero chunks.
      ChunkNumber factor;
      const int factor_top = oracle::set_chunks(factor, random.digits(7 * (n - top_p)));
      const int top = bignum::multiply_chunks(bignum::p_chunks, top_p, factor, factor_top);
      oracle::Mpz multiple(oracle::value_of(bignum::product, top));
      if (random.below(2) == 0)
        mpz_add_ui(multiple.v, multiple.v, random.below(3));
      else if (mpz_sgn(multiple.v) > 0)
        mpz_sub_ui(multiple.v, multiple.v, 1);
      oracle::set_chunks(value, multiple.str());
    } else {
      for (int k = 0; k <= n; ++k) {
        switch (random.below(6)) {
          case 0:
            value[k] = 0.0;
            break;
          case 1:
            value[k] = 9'999'999.0;
            break;
          case 2:
            value[k] = d < 10'000'000.0 ? d : 9'999'999.0;
            break;  // a chunk at most
          case 3:
            value[k] = d - 1.0;
            break;
          default:
            value[k] = random.below(10'000'000);
            break;
        }
      }
      if (random.below(4) == 0) value[n] = 0.0;
      value.top = n;
    }
    SCOPED_TRACE("p = " + p + "\nproduct chunks " +
                 describe({value.chunks.begin(), value.chunks.begin() + value.top + 1}) +
                 "\nseed " + std::to_string(oracle::test_seed()));
    ASSERT_TRUE(bignum::chunks_valid(value, value.top));  // the reduction's precondition

    bignum::zero(bignum::product);
    bignum::zero(reference::product);
    for (int k = 0; k <= value.top; ++k) {
      bignum::product[k] = value[k];
      reference::product[k] = value[k];
    }
    bignum::product.top = value.top;
    reference::product.top = value.top;
    reference_passes.clear();
    fast_passes.clear();
    const int reference_top = reference::reduce_modulo_p(value.top, bignum::p_chunks);
    expect_same_reduction(reference_top);
    if (HasFatalFailure()) return;
  }
}

// Single products of every pair of top indices the arrays allow, with all-nines, zero and zero
// top chunks among the random ones.
TEST_F(ReferenceTest, SingleProducts) {
  oracle::Random random(64);
  for (int round = 0; round < 3000; ++round) {
    ChunkNumber a;
    ChunkNumber b;
    const int top_a = random.below(round % 4 == 0 ? 149 : 37);
    const int top_b = random.below(149 - top_a);
    const int shape = random.below(4);
    for (int k = 0; k <= top_a; ++k)
      a[k] = shape == 0 ? 9'999'999.0 : random.below(10'000'000);
    for (int k = 0; k <= top_b; ++k)
      b[k] = shape == 0 ? 9'999'999.0 : (shape == 1 && k % 3 == 0 ? 0.0 : random.below(10'000'000));
    if (shape == 2) a[top_a] = 0.0;
    SCOPED_TRACE("a = " + describe({a.chunks.begin(), a.chunks.begin() + top_a + 1}) +
                 "\nb = " + describe({b.chunks.begin(), b.chunks.begin() + top_b + 1}));
    const int reference_top = reference::multiply_chunks(a, top_a, b, top_b);
    const int top = bignum::multiply_chunks(a, top_a, b, top_b);
    ASSERT_EQ(top, reference_top);
    ASSERT_EQ(bignum::product.top, reference::product.top);
    ASSERT_EQ(bignum::product.chunks, reference::product.chunks);
  }
}

}  // namespace
