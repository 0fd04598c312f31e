// The square-and-multiply driver: step counts and residues of the worked examples, the state
// when the empty line is printed, stale chunks in the products and remainders, and random
// calculations of every length against mpz_powm.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/kernel_choice.hpp"
#include "exponent/exponent.hpp"
#include "support/gmp_oracle.hpp"

namespace {

using exponent::result;
using exponent::square;
using exponent::x_chunks;

struct Calculation {
  std::string residue;
  exponent::PowerTrace steps;
};

int empty_lines = 0;
bool start_state_ok = false;

// The empty line comes once, after square and result have their starting values and before
// the first squaring.
void note_empty_line() {
  ++empty_lines;
  bool ok = exponent::power_trace->squarings == 0 && square.top == x_chunks.top;
  for (int k = 0; k <= x_chunks.top; ++k)
    ok = ok && square[k] == x_chunks[k];
  if (exponent::q_bits[0] == 0.0) {
    ok = ok && result.top == 0 && result[0] == 1.0;
  } else {
    ok = ok && result.top == x_chunks.top;
    for (int k = 0; k <= x_chunks.top; ++k)
      ok = ok && result[k] == x_chunks[k];
  }
  start_state_ok = ok;
}

// One calculation as the dialogue runs it: the three splits, the bits, the driver.
Calculation calculate(const std::string& x, const std::string& q, const std::string& p) {
  exponent::split_entries(x, q, p);
  Calculation run;
  exponent::power_trace = &run.steps;
  empty_lines = 0;
  start_state_ok = false;
  const bignum::ChunkNumber& residue =
      exponent::power_modulo(exponent::extract_exponent_bits(), note_empty_line);
  exponent::power_trace = nullptr;

  EXPECT_EQ(empty_lines, 1);
  EXPECT_TRUE(start_state_ok);
  EXPECT_EQ(exponent::step_mode, exponent::StepMode::Squaring);
  EXPECT_EQ(run.steps.squarings, exponent::top_bit_index);
  // result's top index designates its highest non-zero chunk and nothing is left above it.
  EXPECT_TRUE(bignum::chunks_valid(result, result.top));
  if (result.top > 0) {
    EXPECT_NE(result[result.top], 0.0);
  }
  for (int k = result.top + 1; k < bignum::kChunkSlots; ++k) {
    if (result[k] != 0.0) {
      ADD_FAILURE() << "result chunk " << k << " above the top index";
      break;
    }
  }
  run.residue = oracle::value_of(residue, residue.top);
  return run;
}

struct PowerCase {
  std::string x;
  std::string q;
  std::string p;
  std::string residue;  // empty: mpz_powm's
  int squarings;
  int multiplications;
  int last_multiplying_step;
};

TEST(PowerModulo, WorkedExamples) {
  const std::string x20 = "12345678901234567890";
  const std::vector<PowerCase> cases = {
      {"5", "2", "13", "12", 1, 1, 1},
      {"5", "3", "13", "8", 1, 1, 1},
      {"13", "3", "13", "0", 1, 1, 1},
      {"26", "7", "13", "0", 2, 2, 2},
      {"14", "1000", "13", "1", 9, 6, 9},
      {x20, "3", "1000000007", "", 1, 1, 1},
      {"987654321", "1024", "1000003", "", 10, 1, 10},
      {"987654321", "1023", "1000003", "", 9, 9, 9},
      {"987654321", "000000000000005", "1000003", "", 22, 1, 2},
      {"20000000", "5", "8000000000000000000000", "0", 2, 1, 2},
      // p typed with leading zeros: the residue is that of p without them.
      {"123456789", "65537", "00000005", "", 16, 1, 16},
      {"123456789", "65537", "0000000123", "", 16, 1, 16},
      {"123456789", "65537", "0000000000000005", "", 16, 1, 16},
      {"0000000000000000000777", "0000000000000000000000123", "1000000000000000000000000", "", 0, 0,
       0},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(c.x + " ^ " + c.q + " mod " + c.p);
    const Calculation run = calculate(c.x, c.q, c.p);
    EXPECT_EQ(run.residue, c.residue.empty() ? oracle::powm(c.x, c.q, c.p) : c.residue);
    if (c.squarings > 0) {
      EXPECT_EQ(run.steps.squarings, c.squarings);
      EXPECT_EQ(run.steps.multiplications, c.multiplications);
      EXPECT_EQ(run.steps.last_multiplying_step, c.last_multiplying_step);
    }
  }
}

TEST(PowerModulo, ResidueZeroHasTopIndexZero) {
  EXPECT_EQ(calculate("20000000", "5", "8000000000000000000000").residue, "0");
  EXPECT_EQ(result.top, 0);
  EXPECT_EQ(square.top, 0);
}

// After a long calculation and the report's zeroing, a shorter x, q and p give their own
// residue: nothing depends on the chunks a longer entry left above the new top indices.
TEST(PowerModulo, SecondCalculationWithShorterEntries) {
  oracle::Random random(7);
  const std::string x = random.digits(255);
  const std::string q = random.digits(255);
  const std::string p = random.digits(255);
  EXPECT_EQ(calculate(x, q, p).residue, oracle::powm(x, q, p));
  bignum::zero(x_chunks);
  bignum::zero(exponent::product);
  bignum::zero(result);
  bignum::zero(exponent::p_chunks);
  bignum::zero(exponent::q_work);
  exponent::q_bits.fill(0.0);
  const Calculation run = calculate("5", "3", "13");
  EXPECT_EQ(run.residue, "8");
  EXPECT_EQ(run.steps.squarings, 1);
}

// Stale chunks in every product and remainder between calculations, and in square above x's
// chunks (the steps reduce into it), on each set of kernels: the steps never read a chunk of
// their targets before writing it, so whatever those hold, at or above their top indices, the
// residue is GMP's. (A product formed by adding rows into a target taken to be zeros would come
// out wrong here.)
class StaleChunks : public ::testing::TestWithParam<bignum::Kernels> {
 protected:
  kernel_choice::Using kernels{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Kernels, StaleChunks, ::testing::ValuesIn(kernel_choice::available()),
                         kernel_choice::test_name);

TEST_P(StaleChunks, InProductsAndRemaindersChangeNoResidue) {
  struct Case {
    std::string x, q, p;
  };
  const std::string nines(255, '9');
  const std::vector<Case> cases = {
      {"123456789", "65537", "9999991"},         // p of one chunk, x of two
      {"123456789", "65537", "12345678"},        // p of two chunks
      {"1234567890123", "1000001", "10000000"},  // top chunk 1 over a zero chunk
      {nines.substr(0, 40), "77777", "31415926535897932384626433832795"},
      {nines, "123456789", "1" + std::string(252, '0')},  // 37 chunks, trial divisor 2
      {nines.substr(0, 100), nines.substr(0, 20), nines},
  };
  // Stale values: digits at every chunk, top indices low, at the middle and at the last slot.
  const std::vector<std::pair<double, int>> litter = {
      {9'999'999.0, 0}, {1.0, 40}, {7'654'321.0, bignum::kChunkSlots - 1}};
  for (const Case& c : cases) {
    for (const auto& [stale, top] : litter) {
      SCOPED_TRACE(c.x + " ^ " + c.q + " mod " + c.p + ", stale " + std::to_string(stale) +
                   " up to top " + std::to_string(top));
      for (bignum::ChunkNumber* number :
           {&exponent::product, &exponent::paired_product, &exponent::remainder,
            &exponent::paired_remainder, &exponent::square}) {
        number->chunks.fill(stale);
        number->top = top;
      }
      EXPECT_EQ(calculate(c.x, c.q, c.p).residue, oracle::powm(c.x, c.q, c.p));
    }
  }
}

// One random calculation; leftovers of the previous one are deliberately not cleared.
void expect_random_case(const std::string& x, const std::string& q, const std::string& p) {
  SCOPED_TRACE("x = " + x + "\nq = " + q + "\np = " + p +
               "\nseed RESIDUO_TEST_SEED=" + std::to_string(oracle::test_seed()));
  EXPECT_EQ(calculate(x, q, p).residue, oracle::powm(x, q, p));
}

std::string at_least_two(std::string digits) {
  const std::string value = oracle::canonical(digits);
  if (value == "0" || value == "1") digits.back() = '2';
  return digits;
}

// Random numbers of every length 1..255 for each of x, q and p in turn. The cost of a case grows
// with q's bits times the square of p's chunks, so the two others stay moderate in length.
TEST(PowerModulo, RandomEveryLengthOfX) {
  oracle::Random random(8);
  for (int n = 1; n <= 255 && !HasFailure(); ++n) {
    expect_random_case(random.digits(n), at_least_two(random.digits(random.between(1, 12))),
                       at_least_two(random.digits(random.between(1, 255))));
  }
}

TEST(PowerModulo, RandomEveryLengthOfQ) {
  oracle::Random random(9);
  for (int n = 1; n <= 255 && !HasFailure(); ++n) {
    expect_random_case(random.digits(random.between(1, 255)), at_least_two(random.digits(n)),
                       at_least_two(random.digits(random.between(1, 28))));
  }
}

TEST(PowerModulo, RandomEveryLengthOfP) {
  oracle::Random random(10);
  for (int n = 1; n <= 255 && !HasFailure(); ++n) {
    expect_random_case(random.digits(random.between(1, 255)),
                       at_least_two(random.digits(random.between(1, 12))),
                       at_least_two(random.digits(n)));
  }
}

// x, q and p all of one length: every length up to 80, then every 32nd.
TEST(PowerModulo, RandomAllOfOneLength) {
  oracle::Random random(11);
  for (int n = 1; n <= 255 && !HasFailure(); n += n < 80 ? 1 : 32) {
    expect_random_case(random.digits(n), at_least_two(random.digits(n)),
                       at_least_two(random.digits(n)));
  }
}

// The shapes that stress the reduction and the bits, with p of every length.
TEST(PowerModulo, RandomStressingShapes) {
  oracle::Random random(12);
  for (int n = 1; n <= 255 && !HasFailure(); ++n) {
    std::string x = random.digits(random.between(1, 255));
    std::string q = at_least_two(random.digits(random.between(1, 15)));
    std::string p = at_least_two(random.digits(n));
    switch (n % 8) {
      case 0:  // p's top chunk 1 over zero chunks: the trial divisor is 2
        p = "1" + std::string(static_cast<std::size_t>(7 * random.between(1, 36)), '0');
        break;
      case 1:
        p = std::to_string(random.between(2, 9'999'999));
        break;
      case 2:
        p = "2";
        break;
      case 3: {  // x a multiple of p
        oracle::Mpz value(p);
        oracle::Mpz factor(random.digits(random.between(1, 256 - static_cast<int>(p.size()))));
        mpz_mul(value.v, value.v, factor.v);
        x = value.str();
        if (x.size() > 255) x = p;  // an entry holds 255 digits at most
        break;
      }
      case 4:  // x, q and p typed with leading zeros
        x = std::string(255 - x.size(), '0') + x;
        q = std::string(
                static_cast<std::size_t>(random.between(0, 255 - static_cast<int>(q.size()))),
                '0') +
            q;
        p = std::string(
                static_cast<std::size_t>(random.between(0, 255 - static_cast<int>(p.size()))),
                '0') +
            p;
        break;
      case 5: {  // q with both top chunks 0
        const std::size_t chunks = (q.size() + 6) / 7 + 2;
        q = std::string(chunks * 7 - q.size(), '0') + q;
        break;
      }
      case 6:  // x of p or more
        p = at_least_two(random.digits(random.between(1, 20)));
        break;
      default:  // a long q over a short p
        q = random.digits(random.between(200, 255));
        p = at_least_two(random.digits(random.between(1, 14)));
        break;
    }
    expect_random_case(x, q, p);
  }
}

TEST(PowerModulo, NinesEverywhere) {
  const std::string nines(255, '9');
  expect_random_case(nines, nines, nines);
  expect_random_case(nines, nines, std::string(254, '9'));
  expect_random_case(nines, "2", "1" + std::string(252, '0'));
}

}  // namespace
