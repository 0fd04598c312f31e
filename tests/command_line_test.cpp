// The reading of RESIDUO_KERNELS, on both kinds of machine: one where the vector kernels can
// run and one where they cannot (a build without them, or a processor without AVX2 and FMA).
#include "command_line.hpp"

#include <gtest/gtest.h>
#include <cstdlib>

#include <optional>
#include <ostream>
#include <string>

#include "bignum/kernels.hpp"
#include "console/program_end.hpp"

namespace {

using command_line::KernelRequest;

struct RequestCase {
  const char* label;
  const char* value;  // null: the variable is not set
  KernelRequest with_vector;
  KernelRequest without_vector;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.label;
}

class KernelRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(KernelRequestTest, FollowsTheValue) {
  const RequestCase& c = GetParam();
  EXPECT_EQ(command_line::kernel_request(c.value, true), c.with_vector);
  EXPECT_EQ(command_line::kernel_request(c.value, false), c.without_vector);
}

INSTANTIATE_TEST_SUITE_P(
    Values, KernelRequestTest,
    ::testing::Values(
        RequestCase{"Unset", nullptr, KernelRequest::Automatic, KernelRequest::Automatic},
        RequestCase{"Empty", "", KernelRequest::Automatic, KernelRequest::Automatic},
        RequestCase{"Portable", "portable", KernelRequest::Portable, KernelRequest::Portable},
        RequestCase{"Vector", "vector", KernelRequest::Vector, KernelRequest::Unavailable},
        RequestCase{"Capitals", "Vector", KernelRequest::Unknown, KernelRequest::Unknown},
        RequestCase{"Blank", " portable", KernelRequest::Unknown, KernelRequest::Unknown},
        RequestCase{"Other", "avx2", KernelRequest::Unknown, KernelRequest::Unknown}),
    [](const ::testing::TestParamInfo<RequestCase>& param_info) {
      return std::string(param_info.param.label);
    });

// RESIDUO_KERNELS set while alive, and the kernels of before put back.
class KernelsVariable {
 public:
  explicit KernelsVariable(const char* value) : before_(bignum::kernels_in_use()) {
    setenv("RESIDUO_KERNELS", value, 1);
  }
  KernelsVariable(const KernelsVariable&) = delete;
  KernelsVariable& operator=(const KernelsVariable&) = delete;
  ~KernelsVariable() {
    unsetenv("RESIDUO_KERNELS");
    bignum::use_kernels(before_);
  }

 private:
  bignum::Kernels before_;
};

// The status apply_kernel_choice ends the program with, or nothing where it lets it go on.
std::optional<int> kernel_choice_end() {
  try {
    command_line::apply_kernel_choice();
  } catch (const console::ProgramEnd& end) {
    return end.status;
  }
  return std::nullopt;
}

// The start-up applies what the variable asks for, or refuses it with the usage status and
// leaves the kernels alone.
TEST(ApplyKernelChoice, SwitchesTheKernelsInUse) {
  const bignum::Kernels automatic = bignum::kernels_in_use();
  {
    const KernelsVariable variable("portable");
    EXPECT_EQ(kernel_choice_end(), std::nullopt);
    EXPECT_EQ(bignum::kernels_in_use(), bignum::Kernels::Portable);
  }
  {
    const KernelsVariable variable("vector");
    bignum::use_kernels(bignum::Kernels::Portable);
    if (bignum::vector_kernels_supported()) {
      EXPECT_EQ(kernel_choice_end(), std::nullopt);
      EXPECT_EQ(bignum::kernels_in_use(), bignum::Kernels::Vector);
    } else {
      EXPECT_EQ(kernel_choice_end(), console::kExitUsage);
      EXPECT_EQ(bignum::kernels_in_use(), bignum::Kernels::Portable);
    }
  }
  for (const char* value : {"", "scalar"}) {
    const KernelsVariable variable(value);
    bignum::use_kernels(bignum::Kernels::Portable);
    EXPECT_EQ(kernel_choice_end(),
              *value == '\0' ? std::nullopt : std::optional<int>(console::kExitUsage))
        << value;
    EXPECT_EQ(bignum::kernels_in_use(), bignum::Kernels::Portable) << value;
  }
  EXPECT_EQ(bignum::kernels_in_use(), automatic);
}

}  // namespace
