// Reduction modulo p: pass and correction counts of the worked examples, and random products
// and moduli of every shape against GMP.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/kernel_choice.hpp"
#include "bignum/pass_counter.hpp"
#include "support/gmp_oracle.hpp"

namespace {

using bignum::ChunkNumber;

// What the tests reduce: a product modulo p into a remainder.
ChunkNumber p_chunks;
ChunkNumber product;
ChunkNumber remainder;
ChunkNumber second_remainder;

// Records the counts of every reduction of one test, on each implementation of the kernels.
class Reduction : public ::testing::TestWithParam<bignum::Kernels> {
 protected:
  // Puts the chunks into `product` (zeroed first, as multiply_chunks leaves it) and reduces.
  int reduce(const std::vector<double>& chunks) {
    bignum::zero(product);
    for (std::size_t k = 0; k < chunks.size(); ++k)
      product.chunks[k] = chunks[k];
    product.top = static_cast<int>(chunks.size()) - 1;
    counter.restart();
    return bignum::reduce_modulo_p(product, product.top, p_chunks, remainder);
  }

  // Checks the remainder against GMP: value, top index, zero chunks above the top.
  static void expect_residue(int top, const std::string& product_value,
                             const std::string& p_value) {
    oracle::Mpz expected(product_value);
    oracle::Mpz p(p_value);
    mpz_mod(expected.v, expected.v, p.v);
    EXPECT_EQ(oracle::value_of(remainder, p_chunks.top), expected.str());
    EXPECT_EQ(remainder.top, top);
    EXPECT_TRUE(bignum::chunks_valid(remainder, top));
    if (top > 0) {
      EXPECT_NE(remainder[top], 0.0);
    }
    for (int k = top + 1; k < bignum::kChunkSlots; ++k)
      ASSERT_EQ(remainder[k], 0.0) << k;
  }

  const pass_counter::Counts& trace() const { return counter.counts(); }

  kernel_choice::Using kernels{GetParam()};
  pass_counter::Counter counter;
};

INSTANTIATE_TEST_SUITE_P(Kernels, Reduction, ::testing::ValuesIn(kernel_choice::available()),
                         kernel_choice::test_name);

struct ReduceCase {
  std::string p;
  std::vector<double> product;  // chunk 0 first; the last one is the top chunk
  std::string residue;
  int top;
  std::vector<std::pair<int, int>> passes;  // (position, passes); all other positions 0
  int corrections;
};

TEST_P(Reduction, WorkedExamples) {
  const std::vector<ReduceCase> cases = {
      // No main-loop pass, already below p.
      {"123456789012345", {5, 0, 0}, "5", 0, {}, 0},
      {"123456789012345", {5, 9, 0}, "90000005", 1, {}, 0},
      // Equal to p: one correction with e = P[T] and u = 1.
      {"123456789012345", {9'012'345, 2'345'678, 1}, "0", 0, {}, 1},
      // p's top chunk 1 with a zero chunk below: the most passes and iterations there are.
      {"10000000",
       {9'999'999, 9'999'999, 9'999'999, 9'999'999},
       "9999999",
       0,
       {{3, 26}, {2, 25}},
       24},
      {"10000000", {1'234'567, 9'999'999}, "1234567", 0, {}, 25},
      {"2", {9'999'998}, "0", 0, {}, 16},
      {"2", {9'999'999}, "1", 0, {}, 15},
      {"99999990000005", {7, 9'999'999}, "2", 0, {}, 1},
      // Zero top chunks, as an operand with leading zeros gives them.
      {"3", {4, 0, 0}, "1", 0, {{2, 1}, {1, 1}}, 0},
      {"12345", {5, 9'999'999, 0}, "5675", 0, {{2, 1}, {1, 1}}, 0},
  };
  for (const ReduceCase& c : cases) {
    std::string shown;
    for (const double chunk : c.product)
      shown += std::to_string(static_cast<long>(chunk)) + " ";
    SCOPED_TRACE("p = " + c.p + ", product chunks " + shown);
    bignum::split_modulus(c.p, p_chunks);
    const int top = reduce(c.product);
    EXPECT_EQ(oracle::value_of(remainder, p_chunks.top), c.residue);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(remainder.top, c.top);
    pass_counter::Counts expected;
    for (const auto& [position, passes] : c.passes) {
      expected.passes[static_cast<std::size_t>(position)] = passes;
    }
    EXPECT_EQ(trace().passes, expected.passes);
    EXPECT_EQ(trace().corrections, c.corrections);
    expect_residue(top, oracle::value_of(product, product.top), c.p);
  }
}

// A multiple of p leaves 0 with top index 0, whatever the shapes.
TEST_P(Reduction, MultipleOfPLeavesZero) {
  oracle::Random random(4);
  for (int round = 0; round < 200; ++round) {
    std::string p = random.digits(random.between(1, 255));
    if (p == "1") p = "2";
    bignum::split_modulus(p, p_chunks);
    ChunkNumber factor;
    const int factor_top = oracle::set_chunks(factor, random.digits(random.between(1, 255)));
    const int top = bignum::multiply_chunks(p_chunks, p_chunks.top, factor, factor_top, product);
    SCOPED_TRACE("p = " + p);
    ASSERT_EQ(bignum::reduce_modulo_p(product, top, p_chunks, remainder), 0);
    for (int k = 0; k < bignum::kChunkSlots; ++k)
      ASSERT_EQ(remainder[k], 0.0) << k;
  }
}

// Random p of 1 to 255 digits in the shapes that stress the trial divisor, products of every
// top index up to 150 (73 is the largest the calculation forms), zero top chunks included.
TEST_P(Reduction, RandomAgainstGmp) {
  oracle::Random random(5);
  for (int round = 0; round < 4000; ++round) {
    std::string p;
    switch (round % 8) {
      case 0:  // top chunk 1, all lower chunks 0: trial divisor 2
        p = "1" + std::string(static_cast<std::size_t>(7 * random.between(1, 36)), '0');
        break;
      case 1:
        p = std::to_string(random.between(2, 9'999'999));
        break;  // one chunk
      case 2:
        p = "2";
        break;
      case 3:
        p = std::string(static_cast<std::size_t>(random.between(1, 255)), '9');
        break;
      case 4: {  // a small top chunk over random lower chunks
        const int lower = random.between(1, 36);
        p = std::to_string(random.between(1, 3)) + random.any_digits(7 * lower);
        break;
      }
      default:
        p = random.digits(random.between(2, 255));
        break;
    }
    bignum::split_modulus(p, p_chunks);
    const int n = random.below(round % 4 == 0 ? 151 : 74);
    std::vector<double> chunks(static_cast<std::size_t>(n + 1));
    const bool nines = random.below(6) == 0;
    for (double& chunk : chunks)
      chunk = nines ? 9'999'999.0 : random.below(10'000'000);
    if (random.below(5) == 0) chunks.back() = 0.0;
    const int top = reduce(chunks);
    SCOPED_TRACE("p = " + p + ", product = " + oracle::value_of(product, n) + ", seed " +
                 std::to_string(oracle::test_seed()));
    expect_residue(top, oracle::value_of(product, n), p);
    // Passes only at positions n..T + 1; at most 26 per position (2 for a one-chunk p), at most
    // 25 correction iterations (16 for a one-chunk p).
    const int top_p = p_chunks.top;
    for (int k = 0; k < bignum::kChunkSlots; ++k) {
      const int passes = trace().passes[static_cast<std::size_t>(k)];
      if (k > n || k <= top_p) {
        ASSERT_EQ(passes, 0) << k;
      } else {
        ASSERT_GE(passes, 1) << k;
        ASSERT_LE(passes, top_p == 0 ? 2 : 26) << k;
      }
    }
    ASSERT_LE(trace().corrections, top_p == 0 ? 16 : 25);
    // Again into the remainder just left, whose old number now stands in the way: the same
    // remainder, all 151 chunks, and the same passes.
    const pass_counter::Counts counts = trace();
    second_remainder = remainder;
    counter.restart();
    ASSERT_EQ(bignum::reduce_modulo_p(product, n, p_chunks, second_remainder), top);
    EXPECT_EQ(second_remainder.chunks, remainder.chunks);
    EXPECT_EQ(trace(), counts);
    if (HasFailure()) return;
  }
}

// reduce_modulo_p rewrites all of its target, as the calculation runs it, with no test observing
// the passes: a remainder array full of stale digits, a stale number reaching its last slot,
// comes out as the remainder with zeros above it, for every length of p and of the product.
class StaleTarget : public ::testing::TestWithParam<bignum::Kernels> {
 protected:
  kernel_choice::Using kernels{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Kernels, StaleTarget, ::testing::ValuesIn(kernel_choice::available()),
                         kernel_choice::test_name);

TEST_P(StaleTarget, ComesOutAsTheRemainderWithZerosAbove) {
  oracle::Random random(6);
  for (int round = 0; round < 300; ++round) {
    const std::string p = random.digits(random.between(2, 255));
    bignum::split_modulus(p, p_chunks);
    bignum::zero(product);
    product.top = random.below(74);
    for (int k = 0; k <= product.top; ++k)
      product[k] = random.below(10'000'000);
    remainder.chunks.fill(9'999'999.0);
    remainder.top = bignum::kChunkSlots - 1;
    SCOPED_TRACE("p = " + p + ", product top " + std::to_string(product.top));
    const int top = bignum::reduce_modulo_p(product, product.top, p_chunks, remainder);
    oracle::Mpz expected(oracle::value_of(product, product.top));
    oracle::Mpz modulus(p);
    mpz_mod(expected.v, expected.v, modulus.v);
    EXPECT_EQ(oracle::value_of(remainder, top), expected.str());
    for (int k = top + 1; k < bignum::kChunkSlots; ++k)
      ASSERT_EQ(remainder[k], 0.0) << k;
  }
}

}  // namespace
