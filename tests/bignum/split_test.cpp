// Splitting digit texts into chunks: worked examples, the modulus with leading zeros, and
// random texts against GMP.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "support/gmp_oracle.hpp"

namespace {

using bignum::ChunkNumber;

std::vector<double> chunks_of(const ChunkNumber& number, int top) {
  return std::vector<double>(number.chunks.begin(), number.chunks.begin() + top + 1);
}

struct SplitCase {
  std::string entry;
  std::vector<double> chunks;  // chunk 0 first; its size - 1 is the top index
};

std::vector<SplitCase> split_cases() {
  std::vector<double> nines(36, 9'999'999.0);
  nines.push_back(999.0);
  return {
      {"2", {2}},
      {"9999999", {9'999'999}},
      {"10000000", {0, 1}},
      {"12345678901234", {8'901'234, 1'234'567}},
      {"123456789012345", {9'012'345, 2'345'678, 1}},
      {"12345678901234567", {1'234'567, 4'567'890, 123}},
      {"0000000123", {123, 0}},
      {"0000000000000005", {5, 0, 0}},
      {"0000000", {0}},
      {std::string(255, '9'), nines},
  };
}

void expect_splits(int (*split)(std::string_view, ChunkNumber&),
                   const std::vector<SplitCase>& cases) {
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.entry);
    ChunkNumber target;
    const int top = split(c.entry, target);
    EXPECT_EQ(top, static_cast<int>(c.chunks.size()) - 1);
    EXPECT_EQ(target.top, top);
    EXPECT_EQ(chunks_of(target, top), c.chunks);
  }
}

TEST(SplitIntoChunks, WorkedExamples) {
  expect_splits(bignum::split_into_chunks, split_cases());
}

TEST(SplitIntoChunks, LeavesChunksAboveTheTopAlone) {
  ChunkNumber target;
  target.chunks.fill(42.0);
  ASSERT_EQ(bignum::split_into_chunks("00000000000012", target), 1);
  EXPECT_EQ(target[0], 12.0);
  EXPECT_EQ(target[1], 0.0);
  for (int k = 2; k < bignum::kChunkSlots; ++k)
    EXPECT_EQ(target[k], 42.0) << k;
}

// Every length 1..255, with and without leading zeros: value and top index ceil(n / 7) - 1.
TEST(SplitIntoChunks, RandomTextsKeepTheirValue) {
  oracle::Random random(1);
  for (int n = 1; n <= 255; ++n) {
    for (int round = 0; round < 4; ++round) {
      const std::string entry = round < 2 ? random.digits(n) : random.any_digits(n);
      SCOPED_TRACE(entry);
      ChunkNumber target;
      const int top = bignum::split_into_chunks(entry, target);
      ASSERT_EQ(top, (n + 6) / 7 - 1);
      ASSERT_TRUE(bignum::chunks_valid(target, top));
      ASSERT_EQ(oracle::value_of(target, top), oracle::canonical(entry));
    }
  }
}

// p typed with a leading group of zeros must not leave a zero top chunk: the reduction divides
// by it. The leading zeros go; at least one digit stays.
TEST(SplitModulus, DropsLeadingZeros) {
  const std::vector<SplitCase> cases = {
      {"00000005", {5}},
      {"0000000123", {123}},
      {"0000000000000005", {5}},
      {"0000000012345678", {2'345'678, 1}},
      {"10000000", {0, 1}},
      {"0000000000", {0}},
      {"7", {7}},
      {std::string(254, '0') + "7", {7}},
      {std::string(248, '0') + "1000000", {1'000'000}},
  };
  expect_splits(bignum::split_modulus, cases);
}

TEST(SplitModulus, RandomTopChunkNeverZero) {
  oracle::Random random(2);
  for (int n = 1; n <= 255; ++n) {
    const int zeros = random.below(n);
    const std::string entry =
        std::string(static_cast<std::size_t>(zeros), '0') + random.digits(n - zeros);
    SCOPED_TRACE(entry);
    ChunkNumber target;
    const int top = bignum::split_modulus(entry, target);
    ASSERT_GE(target[top], 1.0);
    ASSERT_EQ(oracle::value_of(target, top), oracle::canonical(entry));
  }
}

}  // namespace
