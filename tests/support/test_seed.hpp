// The seed of the random cases: RESIDUO_TEST_SEED when set, otherwise fresh; printed either way
// so that a failing run can be replayed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace test_support {

inline std::uint64_t test_seed() {
  static const std::uint64_t seed = [] {
    std::uint64_t chosen = 0;
    if (const char* text = std::getenv("RESIDUO_TEST_SEED")) {
      chosen = std::strtoull(text, nullptr, 10);
    } else {
      std::random_device device;
      chosen = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    std::printf("random cases: RESIDUO_TEST_SEED=%llu\n", static_cast<unsigned long long>(chosen));
    (void)std::fflush(stdout);  // shown even when an assertion aborts the run
    return chosen;
  }();
  return seed;
}

}  // namespace test_support
