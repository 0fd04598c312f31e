// The whole calculation (split, exponent bits, square-and-multiply) of the browser build, for
// timing in a page beside the same numbers in JavaScript's BigInt: the page calls these with
// digit strings and reads the residue back.
#include <emscripten.h>

#include <string>

#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

extern "C" {

// Computes x^q mod p `repeats` times; the residue stays in `result`.
EMSCRIPTEN_KEEPALIVE void bench_calculate(const char* x, const char* q, const char* p,
                                          int repeats) {
  for (int i = 0; i < repeats; ++i) {
    exponent::split_entries(x, q, p);
    exponent::power_modulo(exponent::extract_exponent_bits(), nullptr);
  }
}

// The residue's digits, most significant first, without leading zeros.
EMSCRIPTEN_KEEPALIVE const char* bench_residue() {
  static std::string text;
  text.clear();
  const bignum::ChunkNumber& number = exponent::result;
  for (int i = number.top; i >= 0; --i) {
    std::string chunk = std::to_string(static_cast<long long>(number[i]));
    if (i != number.top)
      chunk.insert(0, static_cast<std::size_t>(bignum::kChunkDigits) - chunk.size(), '0');
    text += chunk;
  }
  const auto first = text.find_first_not_of('0');
  text = first == std::string::npos ? "0" : text.substr(first);
  return text.c_str();
}
}
