// The program's operator new and delete on malloc and free, with the limit above which
// allocations fail.
#include "support/failing_allocations.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> failing_above{0};  // 0: none fails

}  // namespace

namespace test_support {

FailingAllocations::FailingAllocations(std::size_t limit) {
  failing_above = limit;
}

FailingAllocations::~FailingAllocations() {
  failing_above = 0;
}

}  // namespace test_support

void* operator new(std::size_t size) {
  const std::size_t limit = failing_above;
  if (limit != 0 && size > limit) throw std::bad_alloc();
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
