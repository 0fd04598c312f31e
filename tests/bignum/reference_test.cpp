// The fast arithmetic against the plain step-by-step reference, value for value: for every
// multiplication and reduction of whole calculations the product, the remainder, the top
// indices, the passes per position and the correction iterations, and, pass by pass, the trial
// quotient and the chunks after it; then the residue and the top bit index of the calculation.
// Random entries of every length and the shapes that stress the trial divisor and the borrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/kernel_choice.hpp"
#include "bignum/reference_arithmetic.hpp"
#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

namespace {

using bignum::ChunkNumber;

// One pass (or correction iteration) as an observer sees it.
struct Pass {
  int position;
  double quotient;
  std::vector<double> chunks;
  bool operator==(const Pass&) const = default;
};

// Chunks 0 to the larger of the product's and p's top index: all a reduction works on.
Pass noted(int position, double quotient, const ChunkNumber& remainder, int product_top) {
  const int top = product_top > exponent::p_chunks.top ? product_top : exponent::p_chunks.top;
  const auto* first = remainder.chunks.data();
  return {position, quotient, {first, first + top + 1}};
}

std::vector<Pass> reference_passes;
// The fast code's passes, into remainder and into paired_remainder.
std::vector<Pass> fast_passes;
std::vector<Pass> fast_paired_passes;

void note_reference_pass(int position, double quotient) {
  reference_passes.push_back(
      noted(position, quotient, reference::remainder, reference::product.top));
}

void note_fast_pass(const ChunkNumber& target, int position, double quotient) {
  if (&target == &exponent::paired_remainder) {
    fast_paired_passes.push_back(noted(position, quotient, target, exponent::paired_product.top));
  } else {
    fast_passes.push_back(noted(position, quotient, target, exponent::product.top));
  }
}

std::string describe(const std::vector<double>& chunks) {
  std::string text;
  for (const double chunk : chunks)
    text += std::to_string(static_cast<long long>(chunk)) + " ";
  return text;
}

// A multiplication and its reduction as the reference made them.
struct Recorded {
  ChunkNumber product;
  ChunkNumber remainder;
  reference::ReductionTrace trace;
  std::vector<Pass> passes;
};

// The reference's last multiplication and reduction; its passes are taken over.
Recorded recorded_reference() {
  Recorded recorded{reference::product, reference::remainder, reference::trace, {}};
  recorded.passes.swap(reference_passes);
  return recorded;
}

void expect_same_product(const ChunkNumber& fast, int top, const Recorded& slow) {
  ASSERT_EQ(top, slow.product.top);
  ASSERT_EQ(fast.top, slow.product.top);
  ASSERT_EQ(fast.chunks, slow.product.chunks);
}

// A fast reduction against the reference's: every chunk of the remainder, the top index, the
// counts and the passes one by one.
void expect_same_reduction(const ChunkNumber& fast, const std::vector<Pass>& passes,
                           const Recorded& slow) {
  ASSERT_EQ(fast.top, slow.remainder.top);
  ASSERT_EQ(fast.chunks, slow.remainder.chunks);
  reference::ReductionTrace counts;
  for (const Pass& pass : passes) {
    if (pass.position < 0) {
      ++counts.corrections;
    } else {
      ++counts.passes[static_cast<std::size_t>(pass.position)];
    }
  }
  ASSERT_EQ(counts.passes, slow.trace.passes);
  ASSERT_EQ(counts.corrections, slow.trace.corrections);
  ASSERT_EQ(passes.size(), slow.passes.size());
  for (std::size_t k = 0; k < passes.size(); ++k) {
    const Pass& fast_pass = passes[k];
    const Pass& slow_pass = slow.passes[k];
    ASSERT_EQ(fast_pass, slow_pass)
        << "pass " << k << " at position " << slow_pass.position << ": quotient "
        << fast_pass.quotient << " against " << slow_pass.quotient << "\nchunks "
        << describe(fast_pass.chunks) << "\nagainst " << describe(slow_pass.chunks);
  }
}

// The fast reduction of exponent::product against a recorded one.
void expect_same_single_reduction(const Recorded& slow) {
  fast_passes.clear();
  bignum::reduction_pass_observer = note_fast_pass;
  const int top = bignum::reduce_modulo_p(exponent::product, exponent::product.top,
                                          exponent::p_chunks, exponent::remainder);
  bignum::reduction_pass_observer = nullptr;
  ASSERT_EQ(top, exponent::remainder.top);
  expect_same_reduction(exponent::remainder, fast_passes, slow);
}

// The fast reductions of exponent::product and exponent::paired_product side by side against two
// recorded ones.
void expect_same_paired_reduction(const Recorded& slow, const Recorded& slow_paired) {
  fast_passes.clear();
  fast_paired_passes.clear();
  bignum::reduction_pass_observer = note_fast_pass;
  bignum::reduce_paired_modulo_p(exponent::product, exponent::product.top, exponent::paired_product,
                                 exponent::paired_product.top, exponent::p_chunks,
                                 exponent::remainder, exponent::paired_remainder);
  bignum::reduction_pass_observer = nullptr;
  expect_same_reduction(exponent::remainder, fast_passes, slow);
  expect_same_reduction(exponent::paired_remainder, fast_paired_passes, slow_paired);
}

// The lockstep of whole calculations. The reference driver reports each multiplication and
// reduction (check_step); the fast code repeats them on the same operands as its own driver
// takes them: a multiplication together with the squaring that follows it, any other squaring
// or a last multiplication alone.
struct Pending {
  bool due = false;
  ChunkNumber square;
  ChunkNumber result;
  Recorded recorded;
};
Pending pending;

void check_multiplication_alone() {
  exponent::square = pending.square;
  exponent::result = pending.result;
  const int top = bignum::multiply_chunks(exponent::square, exponent::square.top, exponent::result,
                                          exponent::result.top, exponent::product);
  expect_same_product(exponent::product, top, pending.recorded);
  expect_same_single_reduction(pending.recorded);
  pending.due = false;
}

void check_step(const ChunkNumber& a, const ChunkNumber& b) {
  if (::testing::Test::HasFatalFailure()) return;
  const Recorded recorded = recorded_reference();
  if (&a != &b) {  // a multiplication: repeated with the next squaring
    pending = {true, a, b, recorded};
    return;
  }
  exponent::square = a;
  if (!pending.due) {
    const int top = bignum::multiply_chunks(exponent::square, a.top, exponent::square, a.top,
                                            exponent::product);
    expect_same_product(exponent::product, top, recorded);
    expect_same_single_reduction(recorded);
    return;
  }
  ASSERT_EQ(pending.square.chunks, a.chunks);
  exponent::result = pending.result;
  const int multiplied = bignum::multiply_chunks(exponent::square, a.top, exponent::result,
                                                 exponent::result.top, exponent::product);
  expect_same_product(exponent::product, multiplied, pending.recorded);
  const int squared = bignum::multiply_chunks(exponent::square, a.top, exponent::square, a.top,
                                              exponent::paired_product);
  expect_same_product(exponent::paired_product, squared, recorded);
  expect_same_paired_reduction(pending.recorded, recorded);
  pending.due = false;
}

// Every test on each implementation of the kernels.
class ReferenceTest : public ::testing::TestWithParam<bignum::Kernels> {
 protected:
  void SetUp() override {
    reference::pass_observer = note_reference_pass;
    reference_passes.clear();
    fast_passes.clear();
    fast_paired_passes.clear();
    pending.due = false;
  }
  void TearDown() override {
    reference::pass_observer = nullptr;
    reference::step_observer = nullptr;
    bignum::reduction_pass_observer = nullptr;
  }

  kernel_choice::Using kernels{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Kernels, ReferenceTest, ::testing::ValuesIn(kernel_choice::available()),
                         kernel_choice::test_name);

// A whole calculation by the reference, each step repeated by the fast code, then the whole
// calculation by the program's own functions; both residues against GMP.
void expect_same_calculation(const std::string& x, const std::string& q, const std::string& p) {
  SCOPED_TRACE("x = " + x + "\nq = " + q + "\np = " + p + "\nseed " +
               std::to_string(oracle::test_seed()));
  exponent::split_entries(x, q, p);

  reference::pass_observer = note_reference_pass;
  reference::step_observer = check_step;
  reference_passes.clear();
  pending.due = false;
  const int reference_bits = reference::extract_exponent_bits(exponent::q_chunks);
  reference::power_modulo(exponent::x_chunks, exponent::p_chunks, reference_bits);
  reference::step_observer = nullptr;
  if (pending.due) check_multiplication_alone();
  if (::testing::Test::HasFatalFailure()) return;

  // The program's top bit index is q's highest 1 bit, or above it when q's two top chunks are
  // zeros (typed leading zeros), where its estimate starts: the bits above q's are then 0 and
  // only add squarings.
  const int bits = exponent::extract_exponent_bits();
  const ChunkNumber& q_chunks = exponent::q_chunks;
  const int t = q_chunks.top;
  if (t == 0 || q_chunks[t] != 0.0 || q_chunks[t - 1] != 0.0) {
    ASSERT_EQ(bits, reference_bits);
  } else {
    ASSERT_GE(bits, reference_bits);
  }
  for (int k = 0; k <= bits; ++k) {
    ASSERT_EQ(exponent::q_bits[static_cast<std::size_t>(k)],
              k <= reference_bits ? reference::q_bits[static_cast<std::size_t>(k)] : 0.0)
        << "bit " << k;
  }
  exponent::power_modulo(bits, nullptr);
  const int top = exponent::result.top;
  ASSERT_EQ(top, reference::result.top);
  for (int k = 0; k <= top; ++k)
    ASSERT_EQ(exponent::result[k], reference::result[k]) << "chunk " << k;
  EXPECT_EQ(oracle::value_of(exponent::result, top), oracle::powm(x, q, p));
}

// Random entries of every length; most exponents short, so that the moduli and bases can vary
// widely within a few seconds, some of the full 255 digits.
TEST_P(ReferenceTest, RandomCalculations) {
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
TEST_P(ReferenceTest, AdversarialCalculations) {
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
      // p of two chunks, whose final correction works on the remainder's value: top chunk 1
      // (up to 23 iterations, and R[1] = P[1] often), and the largest top chunks.
      {nines, nines.substr(0, 40), "12345678"},
      {"31415926535897932384626433832795028841971693993751", nines.substr(0, 30), "19999999"},
      {nines.substr(0, 120), "1234567890123", "99999999999999"},
      {"8" + std::string(30, '7'), "65537", "99999990000001"},
  };
  for (const Case& c : cases) {
    expect_same_calculation(c.x, c.q, c.p);
    if (HasFatalFailure()) return;
  }
}

// x and p of one chunk each, where every step runs on plain doubles: the smallest moduli, where
// the final correction takes the most iterations, the largest, bases at, above and at multiples
// of p, zero and unreduced bases, typed leading zeros, then random ones of 1 to 7 digits.
TEST_P(ReferenceTest, OneChunkCalculations) {
  struct Case {
    std::string x, q, p;
  };
  std::vector<Case> cases = {
      {"9999999", "12345678", "2"},
      {"9999999", "9999999", "3"},
      {"9999998", "65537", "5"},
      {"1234567", "1000001", "9999999"},
      {"9999999", "77", "9999999"},
      {"9999999", "2", "9999998"},
      {"5000000", "3", "5000000"},
      {"2500000", "5", "5000000"},
      {"5000001", "31", "5000000"},
      {"0", "123", "7654321"},
      {"1", "2", "2"},
      {"0000007", "0000002", "0000011"},
      {"12", "0000000000000005", "97"},
      {"3", std::string(254, '0') + "2", "9999991"},
      {"6", "8388608", "10"},
      {"7", "16777215", "4194304"},
  };
  oracle::Random random(63);
  for (int round = 0; round < 200; ++round) {
    std::string p = random.digits(random.between(1, 7));
    if (p == "1") p = "2";
    std::string q = random.digits(random.between(1, round % 10 == 0 ? 60 : 8));
    if (q == "1") q = "2";  // the dialogue refuses entries below 2
    cases.push_back({random.digits(random.between(1, 7)), q, p});
  }
  for (const Case& c : cases) {
    expect_same_calculation(c.x, c.q, c.p);
    if (HasFatalFailure()) return;
  }
}

// The worst shape at full size: a random 255-digit base and exponent with p = 10^252.
TEST_P(ReferenceTest, FullSizeWorstShape) {
  oracle::Random random(62);
  expect_same_calculation(random.digits(255), random.digits(255), "1" + std::string(252, '0'));
}

// A modulus of one of the shapes that stress the reduction: p's top chunk 1 over zero chunks
// (trial divisor 2), one chunk, any top chunk over random chunks, all nines, random digits.
std::string stressing_modulus(oracle::Random& random, int round) {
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
  return p;
}

// A product to reduce modulo p_chunks, of top index up to 150 (74 in most rounds): a multiple of
// p shifted, with a little added or taken away through zero chunks, or chunks at and around the
// trial divisor d (R[j] = d takes the one-chunk trial), zeros and nines, its top chunk maybe 0.
ChunkNumber stressing_product(oracle::Random& random, int round) {
  const int top_p = exponent::p_chunks.top;
  const double top_chunk = exponent::p_chunks[top_p];
  const double d = top_p >= 1 ? top_chunk + 1.0 : top_chunk;
  ChunkNumber value;
  const int n = random.below(round % 5 == 0 ? 151 : 75);
  const int shape = random.below(4);
  if (shape == 0 && top_p + 1 <= n) {
    // A multiple of p, shifted, plus or minus a small amount through zero chunks.
    ChunkNumber factor;
    const int factor_top = oracle::set_chunks(factor, random.digits(7 * (n - top_p)));
    const int top =
        bignum::multiply_chunks(exponent::p_chunks, top_p, factor, factor_top, exponent::product);
    oracle::Mpz multiple(oracle::value_of(exponent::product, top));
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
  return value;
}

// Puts the chunks of value into both the fast and the reference product.
void set_products(const ChunkNumber& value, ChunkNumber& fast) {
  bignum::zero(fast);
  bignum::zero(reference::product);
  for (int k = 0; k <= value.top; ++k) {
    fast[k] = value[k];
    reference::product[k] = value[k];
  }
  fast.top = value.top;
  reference::product.top = value.top;
}

// The reference's reduction of value modulo p_chunks, recorded.
Recorded reduced_by_reference(const ChunkNumber& value) {
  ChunkNumber unused;
  set_products(value, unused);
  reference_passes.clear();
  reference::reduce_modulo_p(value.top, exponent::p_chunks);
  return recorded_reference();
}

std::string shown(const ChunkNumber& value) {
  return describe({value.chunks.begin(), value.chunks.begin() + value.top + 1});
}

// Single reductions of products of any top index up to 150 against moduli of every shape.
TEST_P(ReferenceTest, SingleReductions) {
  oracle::Random random(63);
  for (int round = 0; round < 3000; ++round) {
    const std::string p = stressing_modulus(random, round);
    bignum::split_modulus(p, exponent::p_chunks);
    const ChunkNumber value = stressing_product(random, round);
    SCOPED_TRACE("p = " + p + "\nproduct chunks " + shown(value) + "\nseed " +
                 std::to_string(oracle::test_seed()));
    ASSERT_TRUE(bignum::chunks_valid(value, value.top));  // the reduction's precondition
    const Recorded slow = reduced_by_reference(value);
    set_products(value, exponent::product);
    expect_same_single_reduction(slow);
    if (HasFatalFailure()) return;
  }
}

// One-chunk trials (R[j] >= d) whose trial value lies at or just below a multiple of
// D = d * 10^7, where the floor quotient by D (up to 10^14) has the least room: a top chunk
// k * d - 1 or k * d over chunks of nines or zeros, for trial divisors from 2 to 10^7 - 1 and p
// of 2 to 36 chunks (at most 252 digits).
TEST_P(ReferenceTest, OneChunkTrialsAtMultiplesOfTheDivisor) {
  oracle::Random random(67);
  const std::vector<int> top_chunks_of_p = {1, 2, 3, 1'234'566, 4'999'999, 5'000'000, 9'999'998};
  for (const int top_of_p : top_chunks_of_p) {
    const int d = top_of_p + 1;
    for (const int multiple : {1, 2, 3, (10'000'000 - 1) / d}) {
      for (const int offset : {-1, 0}) {
        const int top_chunk = multiple * d + offset;
        if (top_chunk < d || top_chunk > 9'999'999) continue;
        for (const double flat : {0.0, 9'999'999.0}) {
          const std::string p =
              std::to_string(top_of_p) + random.any_digits(7 * random.between(1, 35));
          bignum::split_modulus(p, exponent::p_chunks);
          ChunkNumber value;
          value.top = exponent::p_chunks.top + 1 + random.below(37);
          for (int k = 0; k < value.top; ++k)
            value[k] = flat;
          value[value.top] = top_chunk;
          SCOPED_TRACE("p = " + p + "\nproduct chunks " + shown(value));
          const Recorded slow = reduced_by_reference(value);
          set_products(value, exponent::product);
          expect_same_single_reduction(slow);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// The fast reductions of value and paired_value modulo p_chunks (p as typed) side by side,
// against the reference's one after the other.
void expect_same_paired_reductions_of(const std::string& p, const ChunkNumber& value,
                                      const ChunkNumber& paired_value) {
  SCOPED_TRACE("p = " + p + "\nproduct chunks " + shown(value) + "\npaired product chunks " +
               shown(paired_value) + "\nseed " + std::to_string(oracle::test_seed()));
  const Recorded slow = reduced_by_reference(value);
  const Recorded slow_paired = reduced_by_reference(paired_value);
  set_products(value, exponent::product);
  set_products(paired_value, exponent::paired_product);
  expect_same_paired_reduction(slow, slow_paired);
}

// Two reductions side by side, as a multiplication's and the next squaring's, against the
// reference's one after the other.
TEST_P(ReferenceTest, PairedReductions) {
  oracle::Random random(65);
  for (int round = 0; round < 2000; ++round) {
    const std::string p = stressing_modulus(random, round);
    bignum::split_modulus(p, exponent::p_chunks);
    const ChunkNumber value = stressing_product(random, round);
    const ChunkNumber paired_value = stressing_product(random, round + 1);
    expect_same_paired_reductions_of(p, value, paired_value);
    if (HasFatalFailure()) return;
  }
}

// A product whose chunks below its few random top ones are all zeros or all nines: the passes
// over them find the chunks under the trial value at exact integers of their fraction, or just
// below, where a trial value cannot be told from the chunks above alone.
ChunkNumber product_over_flat_chunks(oracle::Random& random, double flat) {
  ChunkNumber value;
  value.top = 38 + random.below(36);
  const int random_chunks = 1 + random.below(4);
  for (int k = 0; k <= value.top; ++k)
    value[k] = k > value.top - random_chunks ? random.below(10'000'000) : flat;
  return value;
}

// Paired reductions of such products, either or both of the pair, modulo p over zero chunks (whose
// passes take nothing from the chunks under the trial value), p over zeros and a final 1, and
// random p.
TEST_P(ReferenceTest, PairedReductionsOverFlatChunks) {
  oracle::Random random(66);
  const std::vector<std::string> moduli = {"1" + std::string(252, '0'), "4" + std::string(245, '0'),
                                           "1" + std::string(251, '0') + "1",
                                           "999" + std::string(240, '0') + "7"};
  for (int round = 0; round < 400; ++round) {
    const std::string p =
        round % 5 < 4 ? moduli[static_cast<std::size_t>(round % 5)] : random.digits(255);
    bignum::split_modulus(p, exponent::p_chunks);
    const int shapes = round / 5 % 3;  // flat chunks in the first, the second, or both
    const double flat = round % 2 == 0 ? 0.0 : 9'999'999.0;
    const ChunkNumber value =
        shapes != 1 ? product_over_flat_chunks(random, flat) : stressing_product(random, round);
    const ChunkNumber paired_value =
        shapes != 0 ? product_over_flat_chunks(random, flat) : stressing_product(random, round);
    expect_same_paired_reductions_of(p, value, paired_value);
    if (HasFatalFailure()) return;
    SCOPED_TRACE("alone: p = " + p + "\nproduct chunks " + shown(paired_value));
    const Recorded slow_alone = reduced_by_reference(paired_value);
    set_products(paired_value, exponent::product);
    expect_same_single_reduction(slow_alone);
    if (HasFatalFailure()) return;
  }
}

// Single products of every pair of top indices the arrays allow, with all-nines, zero and zero
// top chunks among the random ones.
TEST_P(ReferenceTest, SingleProducts) {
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
    const int top = bignum::multiply_chunks(a, top_a, b, top_b, exponent::product);
    ASSERT_EQ(top, reference_top);
    ASSERT_EQ(exponent::product.top, reference::product.top);
    ASSERT_EQ(exponent::product.chunks, reference::product.chunks);
  }
}

}  // namespace
