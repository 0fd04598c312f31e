// Turning an entry's digit text into chunks: split_into_chunks, and split_modulus for p.
#include <cassert>
#include <string_view>

#include "bignum/chunk_number.hpp"

namespace bignum {

namespace {

// Decimal value of a group of at most 7 digits, leading zeros allowed; exact as a double.
double group_value(std::string_view group) {
  assert(!group.empty() && group.size() <= static_cast<std::size_t>(kChunkDigits));
  double value = 0.0;
  for (const char digit : group) {
    assert(digit >= '0' && digit <= '9');
    value = value * 10.0 + static_cast<double>(digit - '0');
  }
  return value;
}

}  // namespace

int split_into_chunks(std::string_view digits, ChunkNumber& target) {
  const int n = static_cast<int>(digits.size());
  assert(n >= 1 && n <= 255);
  // ceil(n / 7) - 1: 1..7 digits give 0, 8..14 give 1, 255 digits give 36.
  const int top = (n + kChunkDigits - 1) / kChunkDigits - 1;
  if (top == 0) {
    target[0] = group_value(digits);
  } else {
    for (int i = 0; i < top; ++i) {
      // Chunk i is the group of 7 characters ending 7 * i characters before the text's end.
      const int start = n - kChunkDigits * (i + 1);
      target[i] = group_value(digits.substr(static_cast<std::size_t>(start), kChunkDigits));
    }
    // The leftmost 1..7 characters form the top chunk, kept even when they are all zeros.
    target[top] = group_value(digits.substr(0, static_cast<std::size_t>(n - kChunkDigits * top)));
  }
  target.top = top;
  assert(chunks_valid(target, top));
  return top;
}

int split_modulus(std::string_view digits, ChunkNumber& target) {
  // The reduction divides by p's top chunk (plus one) and needs it non-zero; leading zeros would
  // put a zero group at the top, so they go before the split. The last digit always stays.
  std::size_t first = 0;
  while (first + 1 < digits.size() && digits[first] == '0')
    ++first;
  return split_into_chunks(digits.substr(first), target);
}

}  // namespace bignum
