// The bits of q: the estimate of its top bit on the edge cases and on every power of two an
// entry can hold, the single lowering of the top bit index, and the bits against GMP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

namespace {

// q, the copy of it that is halved, and its bits.
bignum::ChunkNumber q_chunks;
bignum::ChunkNumber q_work;
exponent::ExponentBits q_bits;

constexpr double kUnwritten = 5.0;

struct Extraction {
  int raw_estimate;  // the logarithmic estimate alone
  int estimate;      // the highest bit written
  int top;           // the top bit index
};

Extraction extract(const std::string& q) {
  bignum::split_into_chunks(q, q_chunks);
  q_bits.fill(kUnwritten);
  Extraction out{};
  out.raw_estimate = exponent::estimate_top_bit(q_chunks);
  out.top = exponent::bits_of(q_chunks, q_work, q_bits);
  out.estimate = -1;
  while (out.estimate + 1 < exponent::kBitSlots &&
         q_bits[static_cast<std::size_t>(out.estimate + 1)] != kUnwritten) {
    ++out.estimate;
  }
  return out;
}

// Index of q's highest 1 bit.
int top_bit_of(const std::string& q) {
  oracle::Mpz value(q);
  return static_cast<int>(mpz_sizeinbase(value.v, 2)) - 1;
}

// Bits 0..estimate against GMP, q_work left at 0, and the estimate's guarantees.
void expect_bits(const std::string& q, const Extraction& got) {
  oracle::Mpz value(q);
  for (int k = 0; k <= got.estimate; ++k) {
    ASSERT_EQ(q_bits[static_cast<std::size_t>(k)], mpz_tstbit(value.v, k) ? 1.0 : 0.0) << k;
  }
  for (int k = 0; k <= q_chunks.top; ++k)
    ASSERT_EQ(q_work[k], 0.0) << k;
  const int t = top_bit_of(q);
  ASSERT_EQ(got.estimate, got.raw_estimate);  // the estimate alone was enough
  ASSERT_GE(got.estimate, t);
  ASSERT_GE(got.top, t);
  ASSERT_EQ(got.top, q_bits[static_cast<std::size_t>(got.estimate)] == 0.0 ? got.estimate - 1
                                                                           : got.estimate);
}

std::string power_of_two(int m) {
  oracle::Mpz value;
  mpz_ui_pow_ui(value.v, 2, static_cast<unsigned long>(m));
  return value.str();
}

std::string padded(const std::string& digits, std::size_t length) {
  return std::string(length - digits.size(), '0') + digits;
}

struct BitsCase {
  std::string q;
  int estimate;
  int top;
};

TEST(ExtractExponentBits, EdgeCases) {
  const std::vector<BitsCase> cases = {
      {"2", 1, 1},
      {"3", 1, 1},
      {"8388608", 23, 23},   // 2^23: e must be 23 exactly
      {"8388607", 22, 22},   // 2^23 - 1
      {"16777216", 24, 24},  // 2^24, two chunks
      {"16777215", 24, 23},  // 2^24 - 1: the added 1 reaches 2^24, bit 24 is 0
      {power_of_two(511), 511, 511},
      {power_of_two(487), 487, 487},
      {power_of_two(488), 488, 488},
      {power_of_two(651), 651, 651},
      {power_of_two(673), 673, 673},
      {power_of_two(674), 674, 674},
      // Both top chunks 0: A = 1, the estimate is floor(7 * (t - 1) * log2 10).
      {"0000000000000005", 23, 22},
      {std::string(254, '0') + "2", 813, 812},
      {std::string(255, '9'), 847, 847},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE(c.q);
    const Extraction got = extract(c.q);
    EXPECT_EQ(got.estimate, c.estimate);
    EXPECT_EQ(got.top, c.top);
    expect_bits(c.q, got);
  }
}

TEST(ExtractExponentBits, FiveWithLeadingZerosGivesItsBitsThenZeros) {
  const Extraction got = extract("0000000000000005");
  std::vector<double> expected(24, 0.0);
  expected[0] = 1.0;
  expected[2] = 1.0;
  EXPECT_EQ(std::vector<double>(q_bits.begin(), q_bits.begin() + 24), expected);
  EXPECT_EQ(got.top, 22);
}

// Every one-chunk 2^m gives exactly m, every power of two of up to 255 digits gives its
// exponent, and padded with zeros (to 255 characters, or so that both top chunks are 0) the
// estimate is never below it.
TEST(ExtractExponentBits, EveryPowerOfTwoOfAnEntry) {
  for (int m = 1;; ++m) {
    const std::string q = power_of_two(m);
    if (q.size() > 255) break;
    SCOPED_TRACE(q);
    const Extraction plain = extract(q);
    ASSERT_EQ(plain.estimate, m);
    ASSERT_EQ(plain.top, m);
    expect_bits(q, plain);

    expect_bits(padded(q, 255), extract(padded(q, 255)));

    // Two whole zero chunks on top of q's own chunks (where 255 characters allow).
    const std::size_t chunks = (q.size() + 6) / 7 + 2;
    if (chunks * 7 <= 255) {
      const std::string q_zero_tops = padded(q, chunks * 7);
      const Extraction got = extract(q_zero_tops);
      ASSERT_EQ(q_chunks[q_chunks.top], 0.0);
      ASSERT_EQ(q_chunks[q_chunks.top - 1], 0.0);
      expect_bits(q_zero_tops, got);
    }
  }
}

// Random q of every length: with a non-zero top chunk the estimate is T or T + 1 (always T with
// one chunk) and the top bit index is T; with leading zeros it is only never below T.
TEST(ExtractExponentBits, RandomAgainstGmp) {
  oracle::Random random(6);
  for (int n = 1; n <= 255; ++n) {
    for (int round = 0; round < 6; ++round) {
      std::string q = round < 4 ? random.digits(n) : random.any_digits(n);
      if (oracle::canonical(q) == "0" || oracle::canonical(q) == "1") q.back() = '2';
      SCOPED_TRACE(q);
      const Extraction got = extract(q);
      expect_bits(q, got);
      if (round < 4) {
        const int t = top_bit_of(q);
        ASSERT_LE(got.estimate, n <= 7 ? t : t + 1);
        ASSERT_EQ(got.top, t);
      }
    }
  }
}

// A second calculation with a shorter q finds the older chunks above its top index in q_chunks
// and in q_work; its bits do not depend on them.
TEST(ExtractExponentBits, ShorterQAfterALongOne) {
  extract(std::string(255, '9'));
  const Extraction got = extract("5");
  EXPECT_EQ(q_chunks[1], 9'999'999.0);
  EXPECT_EQ(got.estimate, 2);
  EXPECT_EQ(got.top, 2);
  EXPECT_EQ(q_bits[0], 1.0);
  EXPECT_EQ(q_bits[1], 0.0);
  EXPECT_EQ(q_bits[2], 1.0);
}

}  // namespace
