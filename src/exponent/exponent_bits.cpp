// The bits of the exponent q: a logarithmic estimate of q's top bit, then repeated division of a
// copy of q by powers of two, each of which yields the next bits.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"
#include "exponent/exponent.hpp"

namespace exponent {

using bignum::ChunkNumber;
using bignum::kChunkBase;

// floor(e) for e = (ln A + ln 10 * F) / ln 2, the estimate of q's top bit index. Mathematically
// e >= log2 q, and the margin can be far below the spacing of doubles, so the evaluation order
// is fixed: ln 2 held as a double, the numerator rounded to a double, then the quotient rounded.
// The volatile stores keep any wider intermediate precision from crossing those roundings.
int estimate_top_bit(const ChunkNumber& q) {
  const int t = q.top;
  double a = q[0];
  double f = 0.0;
  if (t >= 1) {
    // The added 1 covers every chunk below the two top ones, so A * 10^F > q. A <= 10^14.
    a = q[t] * kChunkBase + q[t - 1] + 1.0;
    f = 7.0 * static_cast<double>(t - 1);
  }
  assert(a >= 1.0);
  // The doubles nearest ln 2 and ln 10, as a correctly rounded logarithm gives them; written out,
  // they cost no logarithm a calculation.
  const volatile double ln_2 = 0x1.62e42fefa39efp-1;
  const volatile double ln_10 = 0x1.26bb1bbb55516p+1;
  const volatile double ln_a = std::log(a);
  const volatile double scaled = ln_10 * f;
  const volatile double numerator = ln_a + scaled;
  const volatile double e = numerator / ln_2;
  const double estimate = std::floor(e);
  assert(estimate >= 0.0 && estimate <= kBitSlots - 1);
  return static_cast<int>(estimate);
}

namespace {

// floor(x / 2) for an integer 0 <= x < 2^52: x / 2 - 1/4 is exact and a quarter away from the
// nearest integer, which is the floor.
double floor_half(double x) {
  return bignum::nearest_integer(x * 0.5 - 0.25);
}

// One halving of chunks 0..t of `work`; returns the remainder, one bit. Top down, chunk i
// takes r = rem * 10^7 + work[i], becomes floor(r / 2) and passes rem = r mod 2 down. As 10^7
// is even, that rem is the parity of work[i] itself, and floor(r / 2) is
// floor(work[i] / 2) + 5 * 10^6 * (parity of the chunk above): every chunk is halved from its
// own value and its upper neighbour's, with no chain from chunk to chunk, bottom up so that the
// neighbour is still unhalved. The same chunks and the same bit as the top-down halving.
double halve(ChunkNumber& work, int t) {
  const double bit = work[0] - 2.0 * floor_half(work[0]);
  for (int i = 0; i < t; ++i) {
    const double above = work[i + 1];
    const double parity_above = above - 2.0 * floor_half(above);
    work[i] = floor_half(work[i]) + parity_above * (kChunkBase / 2.0);
  }
  work[t] = floor_half(work[t]);
  return bit;
}

// The bits are taken up to kGroupBits at a time: dividing `work` by 2^g leaves
// floor(work / 2^g) and a remainder below 2^g whose g bits are the next g bits of q, the same bits
// and the same chunks as g halvings.
constexpr int kGroupBits = 24;

// 2^-i, and 0.5 - 2^-(i + 1), for i = 0..kGroupBits.
struct Scale {
  double factor;
  double offset;
};

constexpr std::array<Scale, kGroupBits + 1> make_scales() {
  std::array<Scale, kGroupBits + 1> scales{};
  double factor = 1.0;
  for (auto& scale : scales) {
    scale = {factor, 0.5 - factor * 0.5};
    factor *= 0.5;
  }
  return scales;
}

constexpr std::array<Scale, kGroupBits + 1> scales = make_scales();

// floor(n / 2^i) for an integer 0 <= n < 2^i * 10^7, i <= kGroupBits. y = n * 2^-i is exact and a
// multiple of 2^-i below 2^24, so y - offset is exact too (a multiple of 2^-(i + 1), where the
// doubles below 2^24 are 2^-29 apart) and lies strictly within 1/2 of floor(y): its nearest
// integer is floor(y).
double floor_scaled(double n, const Scale& scale) {
  return bignum::nearest_integer(n * scale.factor - scale.offset);
}

// Divides chunks 0..t of `work` by 2^g, 1 <= g <= kGroupBits, top down: chunk i takes
// r = rem * 10^7 + work[i] (below 2^g * 10^7 < 2^53, exact), becomes floor(r / 2^g) and passes
// rem = r mod 2^g down. Returns the last rem.
double divide_by_power_of_two(ChunkNumber& work, int t, int g) {
  const Scale& scale = scales[static_cast<std::size_t>(g)];
  const double power = 1.0 / scale.factor;  // 2^g, exact
  double rem = 0.0;
  for (int i = t; i >= 0; --i) {
    const double r = rem * kChunkBase + work[i];
    const double quotient = floor_scaled(r, scale);
    rem = r - quotient * power;
    work[i] = quotient;
  }
  return rem;
}

// Bits k..k + g - 1 from a remainder below 2^g: bit k + i is floor(rem / 2^i) less twice
// floor(rem / 2^(i + 1)), each floor taken from rem alone.
void take_bits(double rem, int k, int g, ExponentBits& bits) {
  double above = rem;
  for (int i = 0; i < g; ++i) {
    const double next = floor_scaled(rem, scales[static_cast<std::size_t>(i) + 1]);
    bits[static_cast<std::size_t>(k + i)] = above - 2.0 * next;
    above = next;
  }
}

bool is_zero(const ChunkNumber& work, int t) {
  for (int i = t; i >= 0; --i) {
    if (work[i] != 0.0) return false;
  }
  return true;
}

}  // namespace

int bits_of(const ChunkNumber& q, ChunkNumber& work, ExponentBits& bits) {
  assert(&q != &work);
  const int t = q.top;
  assert(bignum::chunks_valid(q, t));

  for (int k = t; k >= 0; --k)
    work[k] = q[k];
  work.top = t;

  int estimate = estimate_top_bit(q);
  // Bits 0..estimate, kGroupBits a division (the last one takes what is left). Chunks above
  // `live` are 0, and a division leaves them 0 and passes nothing down: each runs over chunks
  // 0..live only, which give the same chunks and bits as all of 0..t.
  int live = t;
  for (int k = 0; k <= estimate;) {
    const int g = std::min(kGroupBits, estimate + 1 - k);
    take_bits(divide_by_power_of_two(work, live, g), k, g, bits);
    k += g;
    while (live > 0 && work[live] == 0.0)
      --live;
  }
  // Safeguard for a natural logarithm that is not correctly rounded: with one that is, `work`
  // is 0 here (the estimate is never below q's top bit) and this loop never runs. Otherwise
  // the missing top bits are taken one by one, up to q's top bit, which is 1.
  while (!is_zero(work, t)) {
    ++estimate;
    assert(estimate < kBitSlots);
    bits[static_cast<std::size_t>(estimate)] = halve(work, t);
  }

  // A single test: an estimate one above q's top bit is brought down; an estimate further above
  // (leading zeros in q) leaves 0 bits that only add squarings.
  int top = estimate;
  if (bits[static_cast<std::size_t>(estimate)] == 0.0) --top;
  return top;
}

}  // namespace exponent
