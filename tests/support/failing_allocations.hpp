// Allocations that fail on purpose, for the tests of what the program does without memory: a
// program linked with failing_allocations.cpp takes its operator new from there, which throws
// std::bad_alloc for every allocation larger than a limit while one is set.
#pragma once

#include <cstddef>

namespace test_support {

// While alive, every allocation of more than `limit` bytes fails.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t limit);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace test_support
