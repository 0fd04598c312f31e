// Chunk multiplication: the product's single lowering of its top index, exactness against GMP,
// and operands whose top chunks are zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/kernel_choice.hpp"
#include "support/gmp_oracle.hpp"

namespace {

using bignum::ChunkNumber;

// Where the tests' products go.
ChunkNumber product;
ChunkNumber littered;

// Fills every chunk with a value the multiplication must overwrite or clear: the target of a
// stale number that reaches the last slot.
void litter(ChunkNumber& number) {
  number.chunks.fill(1'234'567.0);
  number.top = bignum::kChunkSlots - 1;
}

void expect_product(const ChunkNumber& a, int top_a, const ChunkNumber& b, int top_b) {
  litter(product);
  const int top = bignum::multiply_chunks(a, top_a, b, top_b, product);
  EXPECT_EQ(product.top, top);
  // Lowered at most once, and only when the chunk at top_a + top_b + 1 is 0.
  const int first = top_a + top_b + 1;
  if (product[first] == 0.0) {
    EXPECT_EQ(top, first - 1);
  } else {
    EXPECT_EQ(top, first);
  }
  EXPECT_TRUE(bignum::chunks_valid(product, top));
  for (int k = top + 1; k < bignum::kChunkSlots; ++k)
    ASSERT_EQ(product[k], 0.0) << k;
  oracle::Mpz expected(oracle::value_of(a, top_a));
  oracle::Mpz other(oracle::value_of(b, top_b));
  mpz_mul(expected.v, expected.v, other.v);
  EXPECT_EQ(oracle::value_of(product, top), expected.str());
}

// Every test on each implementation of the kernels.
class MultiplyChunks : public ::testing::TestWithParam<bignum::Kernels> {
 protected:
  kernel_choice::Using kernels{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Kernels, MultiplyChunks, ::testing::ValuesIn(kernel_choice::available()),
                         kernel_choice::test_name);

struct MultiplyCase {
  std::string a;  // entries as typed; split as the dialogue splits x
  std::string b;
  int top;
  std::vector<double> chunks;  // expected chunks 0..top
};

TEST_P(MultiplyChunks, WorkedExamples) {
  const std::vector<MultiplyCase> cases = {
      {"3", "3", 0, {9}},
      {"9999999", "9999999", 1, {1, 9'999'998}},
      {"9999999", "99999999999999", 2, {1, 9'999'999, 9'999'998}},
      {"00000000000002", "00000000000002", 2, {4, 0, 0}},
  };
  for (const MultiplyCase& c : cases) {
    SCOPED_TRACE(c.a + " * " + c.b);
    ChunkNumber a;
    ChunkNumber b;
    const int top_a = bignum::split_into_chunks(c.a, a);
    const int top_b = bignum::split_into_chunks(c.b, b);
    const int top = bignum::multiply_chunks(a, top_a, b, top_b, product);
    ASSERT_EQ(top, c.top);
    EXPECT_EQ(std::vector<double>(product.chunks.begin(), product.chunks.begin() + top + 1),
              c.chunks);
    expect_product(a, top_a, b, top_b);
  }
}

TEST_P(MultiplyChunks, SquareOf255NinesLowersTopOnce) {
  ChunkNumber a;
  const int top_a = bignum::split_into_chunks(std::string(255, '9'), a);
  ASSERT_EQ(top_a, 36);
  EXPECT_EQ(bignum::multiply_chunks(a, top_a, a, top_a, product), 72);
  expect_product(a, top_a, a, top_a);
  EXPECT_EQ(oracle::value_of(product, 72).size(), 510U);
}

// The multiplying form with result = 1 while x's chunks stay above result's top index: only
// chunk 0 of the outer operand is read.
TEST_P(MultiplyChunks, ReadsNothingAboveTheTopIndex) {
  ChunkNumber a;
  ChunkNumber b;
  const int top_a = oracle::set_chunks(a, "123456789012345678901234567");
  b.chunks.fill(9'999'999.0);
  b[0] = 1.0;
  const int top = bignum::multiply_chunks(a, top_a, b, 0, product);
  EXPECT_EQ(top, top_a);
  EXPECT_EQ(oracle::value_of(product, top), "123456789012345678901234567");
}

// Every pair of short operands, up to 13 chunks each (where the product is formed in registers,
// and just past it), random and all nines, with stale chunks above their top indices that must
// not be read.
TEST_P(MultiplyChunks, ShortOperandsOfEverySizeAgainstGmp) {
  oracle::Random random(11);
  for (int top_a = 0; top_a <= 12; ++top_a) {
    for (int top_b = 0; top_b <= 12; ++top_b) {
      for (const bool nines : {false, true}) {
        ChunkNumber a;
        ChunkNumber b;
        a.chunks.fill(9'999'999.0);
        b.chunks.fill(8'888'888.0);
        for (int k = 0; k <= top_a; ++k)
          a[k] = nines ? 9'999'999.0 : random.below(10'000'000);
        for (int k = 0; k <= top_b; ++k)
          b[k] = nines ? 9'999'999.0 : random.below(10'000'000);
        SCOPED_TRACE(oracle::value_of(a, top_a) + " * " + oracle::value_of(b, top_b));
        expect_product(a, top_a, b, top_b);
        if (HasFailure()) return;
      }
    }
  }
}

// Random operands of every size the interface admits (top indices adding up to 149), some with
// zero top chunks as leading zeros give them, some made of nines only.
TEST_P(MultiplyChunks, RandomAgainstGmp) {
  oracle::Random random(3);
  for (int round = 0; round < 3000; ++round) {
    const int top_a = random.below(round % 3 == 0 ? 75 : 37);
    const int top_b = random.below(149 - top_a + 1);
    ChunkNumber a;
    ChunkNumber b;
    for (int k = 0; k <= top_a; ++k)
      a[k] = random.below(10'000'000);
    for (int k = 0; k <= top_b; ++k)
      b[k] = random.below(10'000'000);
    switch (round % 5) {
      case 0:
        a[top_a] = 0.0;
        break;
      case 1:
        b[top_b] = 0.0;
        break;
      case 2:
        for (int k = 0; k <= top_a; ++k)
          a[k] = 9'999'999.0;
        for (int k = 0; k <= top_b; ++k)
          b[k] = 9'999'999.0;
        break;
      default:
        break;
    }
    SCOPED_TRACE(oracle::value_of(a, top_a) + " * " + oracle::value_of(b, top_b));
    expect_product(a, top_a, b, top_b);
    // Into a target that held a shorter stale number, whose chunks above it are 0: the same
    // chunks, all 151 of them.
    littered.chunks.fill(0.0);
    littered.top = random.below(top_a + top_b + 2);
    for (int k = 0; k <= littered.top; ++k)
      littered[k] = 9'999'999.0;
    EXPECT_EQ(bignum::multiply_chunks(a, top_a, b, top_b, littered), product.top);
    EXPECT_EQ(littered.top, product.top);
    EXPECT_EQ(littered.chunks, product.chunks);
    if (HasFailure()) return;
  }
}

}  // namespace
