// A reduction's pass counts as the pass observer reports them: how many passes each position of
// the main loop took and how many iterations the final correction took.
#pragma once

#include <array>

#include "bignum/chunk_number.hpp"

namespace pass_counter {

struct Counts {
  std::array<int, bignum::kChunkSlots> passes{};  // by position; 0 where there was no pass
  int corrections = 0;
  bool operator==(const Counts&) const = default;
};

namespace detail {
inline Counts* counts = nullptr;
inline void count(const bignum::ChunkNumber& /*target*/, int position, double /*quotient*/) {
  if (position < 0) {
    ++counts->corrections;
  } else {
    ++counts->passes[static_cast<std::size_t>(position)];
  }
}
}  // namespace detail

// Counts the passes of the reductions made while alive; restart() before each one.
class Counter {
 public:
  Counter() {
    detail::counts = &counts_;
    bignum::reduction_pass_observer = detail::count;
  }
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;
  ~Counter() {
    bignum::reduction_pass_observer = nullptr;
    detail::counts = nullptr;
  }
  void restart() { counts_ = Counts{}; }
  const Counts& counts() const { return counts_; }

 private:
  Counts counts_;
};

}  // namespace pass_counter
