// Running tests on every implementation of the chunk kernels the machine has: the portable one
// always, the vector one where the processor supports it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bignum/kernels.hpp"

namespace kernel_choice {

inline std::vector<bignum::Kernels> available() {
  std::vector<bignum::Kernels> kernels{bignum::Kernels::Portable};
  if (bignum::vector_kernels_supported()) kernels.push_back(bignum::Kernels::Vector);
  return kernels;
}

inline std::string name_of(bignum::Kernels kernels) {
  return kernels == bignum::Kernels::Vector ? "Vector" : "Portable";
}

// Test name suffix for INSTANTIATE_TEST_SUITE_P.
inline std::string test_name(const ::testing::TestParamInfo<bignum::Kernels>& info) {
  return name_of(info.param);
}

// Runs the given kernels while alive, then the ones of before.
class Using {
 public:
  explicit Using(bignum::Kernels kernels) : before_(bignum::kernels_in_use()) {
    bignum::use_kernels(kernels);
  }
  Using(const Using&) = delete;
  Using& operator=(const Using&) = delete;
  ~Using() { bignum::use_kernels(before_); }

 private:
  bignum::Kernels before_;
};

}  // namespace kernel_choice

namespace bignum {

// How gtest shows the kernels a test runs on.
inline void PrintTo(Kernels kernels, std::ostream* out) {
  *out << kernel_choice::name_of(kernels);
}

}  // namespace bignum
