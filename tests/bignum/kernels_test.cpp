// The start-up choice of the chunk kernels: the vector ones exactly where the processor reports
// AVX2 and FMA; and the switch the tests and benchmarks use, seen in the order of the passes of
// a paired reduction, one reduction after the other on the portable kernels, interleaved on the
// vector ones.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bignum/chunk_number.hpp"
#include "bignum/kernel_choice.hpp"
#include "bignum/kernels.hpp"
#include "support/gmp_oracle.hpp"

namespace {

// True when the first processor's flags in /proc/cpuinfo include `flag`; false without the file.
bool cpu_flag(const std::string& flag) {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) {
      if (word == flag) return true;
    }
    return false;
  }
  return false;
}

// Each test case runs in a process of its own, so this sees the kernels as start-up chose them.
// A build for another processor has no vector kernels, whatever /proc/cpuinfo says (under an
// emulator it is the host's).
TEST(Kernels, VectorOnesExactlyWhereBuiltAndTheProcessorHasAvx2AndFma) {
  if (RESIDUO_VECTOR_KERNELS && !std::ifstream("/proc/cpuinfo"))
    GTEST_SKIP() << "no /proc/cpuinfo to compare with";
  const bool expected = RESIDUO_VECTOR_KERNELS && cpu_flag("avx2") && cpu_flag("fma");
  EXPECT_EQ(bignum::vector_kernels_supported(), expected);
  EXPECT_EQ(bignum::kernels_in_use(),
            expected ? bignum::Kernels::Vector : bignum::Kernels::Portable);
}

// The two products of a paired reduction, their modulus and their remainders.
bignum::ChunkNumber p_chunks;
bignum::ChunkNumber product;
bignum::ChunkNumber paired_product;
bignum::ChunkNumber remainder;
bignum::ChunkNumber paired_remainder;

// Which array each pass of the last reductions went into: true for paired_remainder.
std::vector<bool> paired_passes;

void note_target(const bignum::ChunkNumber& target, int /*position*/, double /*quotient*/) {
  paired_passes.push_back(&target == &paired_remainder);
}

// The passes of a paired reduction of two random 74-chunk products modulo a random 255-digit p.
std::vector<bool> paired_reduction_passes() {
  oracle::Random random(81);
  bignum::split_modulus(random.digits(255), p_chunks);
  oracle::set_chunks(product, random.digits(511));
  oracle::set_chunks(paired_product, random.digits(511));
  paired_passes.clear();
  bignum::reduction_pass_observer = note_target;
  bignum::reduce_paired_modulo_p(product, product.top, paired_product, paired_product.top, p_chunks,
                                 remainder, paired_remainder);
  bignum::reduction_pass_observer = nullptr;
  return paired_passes;
}

TEST(Kernels, PortableOnesReduceOnePairedProductAfterTheOther) {
  const kernel_choice::Using portable(bignum::Kernels::Portable);
  const std::vector<bool> passes = paired_reduction_passes();
  ASSERT_GT(passes.size(), 2U);
  EXPECT_FALSE(passes.front());
  EXPECT_TRUE(passes.back());
  for (std::size_t k = 1; k < passes.size(); ++k)
    ASSERT_FALSE(passes[k - 1] && !passes[k])
        << "a pass into remainder after one into paired_remainder";
}

TEST(Kernels, VectorOnesInterleaveThePairedProducts) {
  if (!bignum::vector_kernels_supported()) GTEST_SKIP() << "no AVX2 and FMA here";
  const kernel_choice::Using vector(bignum::Kernels::Vector);
  const std::vector<bool> passes = paired_reduction_passes();
  ASSERT_GT(passes.size(), 2U);
  EXPECT_FALSE(passes[0]);
  EXPECT_TRUE(passes[1]);
  EXPECT_FALSE(passes[2]);
}

}  // namespace
