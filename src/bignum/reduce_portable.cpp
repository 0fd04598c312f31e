// The portable main loop of reduce_modulo_p for moduli of two chunks or more: the very passes and
// trial quotients of the plain steps (the long division of tests/bignum/reference_arithmetic.cpp),
// with each position's passes found ahead of its chunks from a few numbers, and their quotients
// subtracted from the chunks once a position, without carries. Plain C++ in doubles, one IEEE
// rounding per operation and no fused multiply-add anywhere, so it runs unchanged on every
// processor. The vector kernels' form of the same loop is vector/reduce_vector.cpp.
//
// Notation: B = 10^7, T = p's top index (T >= 1 here), d = P[T] + 1 the trial divisor (2..B),
// e[k] the chunks as held here: integers, not digits, whose sum of e[k] * B^k is the running
// remainder V of the plain loop less what the passes of the current position take (their
// quotients, summed by kind of trial into U1 for the one-chunk trials and U2 for the two-chunk
// ones, are subtracted from the chunks when the position is done: e[j - T - 1 + i] less
// U2 * P[i] + U1 * P[i - 1], every product and difference an exact integer below 2^53).
//
// Passes found ahead. A pass at position j needs only its trial value R[j] * B + R[j - 1], the
// top two digits of V / B^(j - 1), and that is top + floor(F) with
//   top = e[j] * B + e[j - 1] + h, exact (an integer below 2^53),
//   F   = (e[j - 2] - h * B) / B + e[j - 3] / B^2 + e[j - 4] / B^3 + (the chunks below),
// where h, the nearest integer of e[j - 2] / B, moves the bulk of e[j - 2] into top, so that F
// stays small (within 1/2 + 10^-7 + kMostChunk / B^2 + ... of 0). A pass with quotient u takes
// u times a constant from top, exactly (u * (P[T] * B + P[T - 1]) for a one-chunk trial, u * P[T]
// for a two-chunk one, both below 10^14), and u times another constant below 1 from F, which
// `fraction` follows to within kFractionBudget. When `fraction` lies at least kFractionMargin away
// from every integer, F has its floor, and the trial value is exact. Otherwise (rarely, and
// whenever the chunks under the trial value are zeros) the position's quotients so far are
// subtracted, the window's chunks made digits, and the trial value read from them: then F + h lies
// in 0..1 and the trial value is top - h.
//
// Positions without FMA. When position j is done, R[j] = 0, and the exact integer
// e[j] * B + e[j - 1] (its chunks less the position's quotients) is top - h: that value is
// stored in e[j - 1], and e[j] set to 0 (the fold). It is small, since V < B^j: within
// kMostFolded of 0, so that e[j - 1] * B + e[j - 2], the next position's top, is again exact in
// doubles; forming it from e[j] * B^2 would not be. The chunks above the position are 0 from
// then on.
//
// Carries, rarely. Each position lowers the chunks of its window by at most (U1 + U2) * (B - 1),
// with U1 + U2 at most kMostQuotientSum (below). The chunks are made digits again (a sweep of two
// levels of carries, each value exact) once the quotients since the last sweep pass
// kSettleAfter, so that every e[k] stays within kMostChunk of 0, below 2^51: a few sweeps a
// reduction instead of one carry chain a position. After the main loop the chunks 0..T are made
// digits, and the final correction (final_correction.cpp) takes them.
//
// Passes of a position (reduce_vector.cpp gives the argument): at most 26, 24 one-chunk trials
// and 2 two-chunk ones; their quotients add up to at most B - 1 over the one-chunk trials and
// below 2 * B over the two-chunk trials; each quotient is at most B - 1.
//
// Exactness of `fraction` (constants below, checked when the code is built; a debug build checks
// every pass against the chunks). |e[k]| <= kMostChunk, and kMostCurrent with the current
// position's quotients pending. So |F| stays below kMostFraction < 2^25 (one unit from the first
// term, kMostChunk / B^2 and / B^3 from the others, kMostQuotientSum from the passes, whose
// constants are below 1). Roundings: forming `fraction` costs two roundings of each product with
// an inverse power of B (relative 2^-53 each) and two of the sums (half a unit of a double below
// 2^25, 2^-28); each pass costs u (at most B - 1) times the error of its constant (four relative
// roundings), the rounding of the product and that of the difference; what is left out, the
// chunks from j - 5 down over B^4 and more, is below kMostCurrent / (B^4 - B^3). Over at most 26
// passes this stays below 2.6 * 10^-7 < 2^-20.
//
// The trial quotients, without FMA. A two-chunk trial (R[j] < d) takes floor(t / d), t < d * B:
// chunk_division.hpp's floor quotient. A one-chunk trial (R[j] >= d, that is t >= d * B) takes
// floor(R[j] / d) = floor(t / D), D = d * B up to 10^14, outside that file's premise d <= 10^7, so
// here is its own argument. t / D = q + f / D with f one of 0..D - 1, so t / D - 1/2 + 1/(2D) lies
// at least 1/(2D) from the two halves around q. It is formed as t * inverse - offset: the rounding
// of inverse and of the product each cost (t / D) * 2^-53, that of the difference, below t / D,
// as much again, and offset = 1/2 - 1/(2D) is off by at most 2^-54 + 2^-53 / (2D). Twice D times
// the total is at most 6 * t * 2^-53 + 2 * D * 2^-54 + 2^-53 < 0.067 + 0.012 < 1 for t, D below
// 10^14: the nearest integer is q.
#include "bignum/reduce_portable.hpp"

#include <array>
#include <cassert>
#include <cmath>

#include "bignum/chunk_division.hpp"
#include "bignum/chunk_number.hpp"
#include "bignum/final_correction.hpp"

namespace bignum {
namespace {

constexpr double kBase = kChunkBase;
constexpr double kInverseBase = 1.0 / kBase;
constexpr double kInverseBaseSquared = 1.0 / (kBase * kBase);
constexpr double kInverseBaseCubed = 1.0 / (kBase * kBase * kBase);
constexpr double k2To53 = 9'007'199'254'740'992.0;
constexpr double k2To51 = k2To53 / 4.0;
constexpr double kRounding = 1.0 / k2To53;  // relative rounding of one operation, 2^-53

// How far `fraction` must lie from an integer for its floor to be F's.
constexpr double kFractionMargin = 1.0 / (1 << 20);

// A position's passes and quotient sums (above).
constexpr int kMostPasses = 26;
constexpr double kMostQuotient = kBase - 1.0;
constexpr double kMostQuotientSum = (kBase - 1.0) + 2.0 * kBase;
// The chunks are made digits once the quotients since the last time exceed this.
constexpr double kSettleAfter = 15.0 * kBase;
// How far from 0 a chunk may lie: a digit less (kSettleAfter + one position) * (B - 1); with the
// current position's quotients pending, one position more.
constexpr double kMostChunk = (kSettleAfter + kMostQuotientSum) * (kBase - 1.0) + kBase;
constexpr double kMostCurrent = kMostChunk + kMostQuotientSum * (kBase - 1.0);
static_assert(kMostCurrent < k2To51, "the chunks must stay within 2^51 of 0");
// The fold: R[j - 1] (a digit) less floor of what the chunks below add, at most
// kMostChunk / (B - 1) in magnitude; times B it must stay exact, and so the next top.
constexpr double kMostFolded = kBase + kMostChunk / (kBase - 1.0) + 1.0;
static_assert(kMostFolded * kBase + kMostChunk < k2To53, "the next position's top must be exact");
static_assert(kMostFolded + kMostQuotientSum * (kBase - 1.0) <= kMostChunk,
              "a folded chunk less a position's quotients must stay within kMostChunk");
// `fraction` and its errors.
constexpr double kMostFraction = 1.0 + kMostChunk * kInverseBaseSquared +
                                 kMostChunk * kInverseBaseCubed + kMostQuotientSum + 1.0;
static_assert(kMostFraction < 1 << 25, "`fraction` must stay below 2^25");
// top is the trial value (below B^2) less floor(F): within 2^51 of 0, so that top - 1.5 * 2^52,
// which the passes keep, is exact.
static_assert(kBase * kBase + kMostFraction + 1.0 < k2To51, "top less 1.5 * 2^52 must be exact");
constexpr double kRoundingBelow2To25 = 1.0 / (1 << 28);
constexpr double kFormingError =
    2.0 * kRounding * (1.0 + kMostChunk * kInverseBaseSquared + kMostChunk * kInverseBaseCubed) +
    2.0 * kRoundingBelow2To25;
constexpr double kPassError =
    kMostQuotient * 4.0 * kRounding + kMostQuotient * kRounding + kRoundingBelow2To25;
constexpr double kLeftOut = kMostCurrent / (kBase * kBase * kBase * (kBase - 1.0));
constexpr double kFractionBudget = kFormingError + kMostPasses * kPassError + kLeftOut;
static_assert(kFractionBudget < kFractionMargin,
              "`fraction` must stay within the margin of F over a position's passes");
// The one-chunk trial quotient by D = d * B <= 10^14 (above): twice D times its error below 1.
constexpr double kLargestTrial = kBase * kBase;
static_assert(6.0 * kLargestTrial * kRounding + 2.0 * kLargestTrial * kRounding / 2.0 + kRounding <
                  1.0,
              "the one-chunk trial quotient must be exact");

// floor(t / B) for an integer |t| < 2^52: t * (1 / B) lies within |t| / B * 2^-52 < 10^-7 of
// t / B, so its nearest integer q is floor(t / B) or one more; t - q * B is then exact, within
// -B / 2 - 1..B / 2 + 1, and its own floor quotient, -1 or 0, corrects q.
inline double signed_chunk_quotient(double t) {
  const double q = nearest_integer(t * kBaseDivisor.inverse);
  return q + chunk_quotient(t - q * kBase);
}

// The chunks e[k], at index kBelow + k: the trials read down to e[j - 4] >= e[-2] (j >= T + 1 >=
// 2), which stay 0. Chunks above the ones in use are 0 between reductions.
constexpr int kBelow = 4;
std::array<double, kBelow + kChunkSlots> held{};
// p with a zero on either side: padded[1 + i] = P[i].
std::array<double, kChunkSlots + 2> padded{};
// For the test hook and the debug checks: the chunks as digits.
std::array<double, kBelow + kChunkSlots> shown{};

// What one kind of trial divides by and takes.
struct Trial {
  Divisor divisor;       // d, or D = d * B
  double top_step;       // what a quotient of 1 takes from top
  double fraction_step;  // and from F, to within 4 roundings
};

// Makes chunks lo..hi of e digits, in two levels of carries: each chunk split on its own into
// floor(e / B) and the rest, then the chain of small carries. Every chunk above hi is 0 and the
// value lies in 0..B^(hi + 1) - 1, so nothing is carried out.
inline void settle(double* e, int lo, int hi) {
  double high_below = 0.0;
  double carry = 0.0;
  for (int k = lo; k <= hi; ++k) {
    assert(std::abs(e[k]) <= kMostCurrent);
    const double high = signed_chunk_quotient(e[k]);
    // Within -kMostCurrent / B - 2..B + kMostCurrent / B + 2: its floor quotient is exact.
    const double y = ((e[k] - high * kBase) + high_below) + carry;
    carry = chunk_quotient(y);
    e[k] = y - carry * kBase;
    high_below = high;
  }
  assert(high_below + carry == 0.0);
}

// Subtracts position j's quotient sums from its window, e[j - T - 1..j].
void subtract_sums(double* e, int j, int top_p, double one_chunks, double two_chunks) {
  double* const window = e + (j - top_p - 1);
  const double* const below = padded.data();     // P[i - 1]
  const double* const here = padded.data() + 1;  // P[i]
  for (int i = 0; i <= top_p + 1; ++i)
    window[i] -= two_chunks * here[i] + one_chunks * below[i];
}

// The chunks 0..j as the plain loop holds them now, as digits, into `shown`.
double* digits_now(const double* e, int j, int top_p, double one_chunks, double two_chunks) {
  double* const digits = shown.data() + kBelow;
  for (int k = 0; k <= j; ++k)
    digits[k] = e[k];
  subtract_sums(digits, j, top_p, one_chunks, two_chunks);
  settle(digits, 0, j);
  return digits;
}

// Debug check after a pass: t is the trial value the chunks give, and `fraction` lies within the
// budget of F = t - top + (the digits under the trial value).
[[maybe_unused]] bool trial_follows_chunks(const double* e, int j, int top_p, double one_chunks,
                                           double two_chunks, double t, double top,
                                           double fraction) {
  const double* const r = digits_now(e, j, top_p, one_chunks, two_chunks);
  const double trial = r[j] * kBase + r[j - 1];
  const double under =
      r[j - 2] * kInverseBase + r[j - 3] * kInverseBaseSquared + r[j - 4] * kInverseBaseCubed;
  return trial == t && std::abs(fraction - ((trial - top) + under)) < kFractionBudget;
}

// Shows the chunks after a pass at position j to the test hook, in the target.
void show(ChunkNumber& target, int n, const double* e, int j, int top_p, double one_chunks,
          double two_chunks, double quotient) {
  const double* const r = digits_now(e, j, top_p, one_chunks, two_chunks);
  for (int k = 0; k <= j; ++k)
    target[k] = r[k];
  for (int k = j + 1; k <= n; ++k)
    target[k] = 0.0;
  reduction_pass_observer(target, j, quotient);
}

// The start of position j from the chunks (e[k] = 0 above j): top, held as top - 1.5 * 2^52
// (exact: an integer below 2^51 in magnitude less another), h, and `fraction` less 1/2, formed
// as (e[j - 2] - h * B - B / 2) / B + ..., the same roundings. So the pass chain saves two
// operations: the nearest integer of `fraction` less 1/2, which is floor(F) when it is clear of
// the halves, is added to 1.5 * 2^52 anyway, and that sum plus the shifted top is the trial value.
struct Ahead {
  double shifted_top;
  double high;       // h
  double less_half;  // `fraction` - 1/2
  double top() const { return shifted_top + kRoundingShift; }
};

// From the position's top chunk e[j] and the four below it. h is the nearest integer of
// e[j - 2] / B (t * (1 / B) is within 10^-7 of t / B for |t| < 2^52), which leaves
// e[j - 2] - h * B within B / 2 + 1 of 0: any integer h keeps top exact and F small.
inline Ahead ahead_from(double top_chunk, double below_1, double below_2, double below_3,
                        double below_4) {
  assert(std::abs(top_chunk) <= kMostFolded);
  const double high = nearest_integer(below_2 * kBaseDivisor.inverse);
  const double low = below_2 - high * kBase;
  const double top = (top_chunk * kBase + below_1) + high;
  return {top - kRoundingShift, high,
          ((low - kBase / 2.0) * kInverseBase + below_3 * kInverseBaseSquared) +
              below_4 * kInverseBaseCubed};
}

inline Ahead ahead_of(const double* e, int j) {
  return ahead_from(e[j], e[j - 1], e[j - 2], e[j - 3], e[j - 4]);
}

// What the passes of one p take.
struct Trials {
  Trial one_chunk;
  Trial two_chunk;
  double least_one_chunk;  // d * B: t from here up is a one-chunk trial (R[j] >= d)
  // What a position's sums take from its chunks j - 2..j - 5, which the next position's trials
  // read: U2 * P[T + 1 - k] + U1 * P[T - k] from chunk j - k.
  std::array<double, 4> two_chunk_near;
  std::array<double, 4> one_chunk_near;
};

// The trials for p, and p into `padded`.
Trials trials_for(const ChunkNumber& p) {
  const int top_p = p.top;
  padded[0] = 0.0;
  for (int i = 0; i <= top_p; ++i)
    padded[static_cast<std::size_t>(i) + 1] = p[i];
  padded[static_cast<std::size_t>(top_p) + 2] = 0.0;
  const auto multiplier = [&p, top_p](int i) { return i >= 0 && i <= top_p ? p[i] : 0.0; };
  // The one-chunk trial subtracts P[T - k] from e[j - k], the two-chunk one P[T + 1 - k].
  const auto fraction_step = [&multiplier](int i) {
    return (multiplier(i) * kInverseBase + multiplier(i - 1) * kInverseBaseSquared) +
           multiplier(i - 2) * kInverseBaseCubed;
  };
  const double d = p[top_p] + 1.0;
  Trials c{{divisor_of(d * kBase), p[top_p] * kBase + p[top_p - 1], fraction_step(top_p - 2)},
           {divisor_of(d), p[top_p], fraction_step(top_p - 1)},
           d * kBase,
           {},
           {}};
  for (int k = 2; k <= 5; ++k) {
    c.two_chunk_near[static_cast<std::size_t>(k - 2)] = multiplier(top_p + 1 - k);
    c.one_chunk_near[static_cast<std::size_t>(k - 2)] = multiplier(top_p - k);
  }
  return c;
}

// ---------------------------------------------------------------------------------------------
// Short moduli: a p of two to seven chunks. Every chunk a position reads or writes (its window
// e[j - T - 1..j], and e[j - 5..j] for the trials) lies in the eight from e[j - 7] to e[j], which
// stay in local values, one per chunk, from the first position to the last: the same trials,
// passes, sums, folds and carries as the main loop below, on them instead of on `held`. Moving to
// the next position is renaming them; the chunk coming in at the bottom is read from the number
// being reduced. `held` gets their values only where the helpers above need them in memory: for
// the test hook and the debug checks.

constexpr int kShortTop = 6;
constexpr int kShortWindow = 8;
using ShortChunks = std::array<double, kShortWindow>;  // [x] holds e[j - 7 + x]

// The window's chunks into `held` (those of index 0 and more).
void to_held(const ShortChunks& w, double* e, int j) {
  for (int x = 0; x < kShortWindow; ++x) {
    if (j - 7 + x >= 0) e[j - 7 + x] = w[static_cast<std::size_t>(x)];
  }
}

// subtract_sums on the window: U2 * P[i] + U1 * P[i - 1] from e[j - T - 1 + i].
template <int T>
void subtract_window_sums(ShortChunks& w, double one_chunks, double two_chunks) {
  const double* const below = padded.data();
  const double* const here = padded.data() + 1;
  for (int i = 0; i <= T + 1; ++i)
    w[static_cast<std::size_t>(6 - T + i)] -= two_chunks * here[i] + one_chunks * below[i];
}

// settle on window chunks lo..7 (inlined, so that the window stays in local values).
template <int lo>
void settle_window(ShortChunks& w) {
  settle(w.data(), lo, kShortWindow - 1);
}

template <int T>
void reduce_short(const ChunkNumber& from, int n, const ChunkNumber& p, ChunkNumber& r) {
  assert(p.top == T && n > T);
  const Trials c = trials_for(p);
  const bool observed = reduction_pass_observer != nullptr;
#ifndef NDEBUG
  constexpr bool kInHeld = true;
#else
  constexpr bool kInHeld = false;
#endif
  double* const e = held.data() + kBelow;
  if (observed || kInHeld) {
    for (int k = n; k >= 0; --k)
      e[k] = from[k];
  }
  int j = n;
  ShortChunks w{};
  for (int x = 0; x < kShortWindow; ++x)
    w[static_cast<std::size_t>(x)] = j - 7 + x >= 0 ? from[j - 7 + x] : 0.0;
  double since_settled = 0.0;
  Ahead at = ahead_from(w[7], w[6], w[5], w[4], w[3]);
  for (;;) {
    double one_chunks = 0.0;
    double two_chunks = 0.0;
    [[maybe_unused]] int passes = 0;
    const auto trial_value = [&]() {
      const double whole_shifted = at.less_half + kRoundingShift;
      const double part = at.less_half - (whole_shifted - kRoundingShift);
      if (part >= kFractionMargin - 0.5 && part <= 0.5 - kFractionMargin) [[likely]]
        return at.shifted_top + whole_shifted;
      if (since_settled != 0.0 || one_chunks != 0.0 || two_chunks != 0.0) {
        subtract_window_sums<T>(w, one_chunks, two_chunks);
        settle_window<6 - T>(w);
        since_settled = 0.0;
        one_chunks = 0.0;
        two_chunks = 0.0;
        at = ahead_from(w[7], w[6], w[5], w[4], w[3]);
      }
      return at.top() - at.high;
    };
    double t = trial_value();
    for (;;) {
      assert(t >= 0.0 && t < kBase * kBase);
      const bool one = t >= c.least_one_chunk;
      const double u = floor_quotient(t, one ? c.one_chunk.divisor : c.two_chunk.divisor);
      assert(u <= kMostQuotient);
      at.shifted_top -= u * (one ? c.one_chunk.top_step : c.two_chunk.top_step);
      at.less_half -= u * (one ? c.one_chunk.fraction_step : c.two_chunk.fraction_step);
      one_chunks += one ? u : 0.0;
      two_chunks += one ? 0.0 : u;
#ifndef NDEBUG
      ++passes;
      assert(passes <= kMostPasses);
#endif
      t = trial_value();
      if (observed || kInHeld) to_held(w, e, j);
      assert(
          trial_follows_chunks(e, j, T, one_chunks, two_chunks, t, at.top(), at.less_half + 0.5));
      if (observed) show(r, n, e, j, T, one_chunks, two_chunks, u);
      if (t < kBase) break;  // R[j] = 0: the position is done
    }
    assert(one_chunks <= kBase - 1.0 && two_chunks < 2.0 * kBase);
    std::array<double, 4> near{};
    for (std::size_t k = 2; k <= 5; ++k) {
      near[k - 2] =
          w[7 - k] - (two_chunks * c.two_chunk_near[k - 2] + one_chunks * c.one_chunk_near[k - 2]);
    }
    subtract_window_sums<T>(w, one_chunks, two_chunks);
    const double folded = at.top() - at.high;
    w[6] = folded;
    w[7] = 0.0;
    assert(std::abs(folded) <= kMostFolded);
    since_settled += one_chunks + two_chunks;
    if (j == T + 1) break;
    --j;
    for (std::size_t x = kShortWindow - 1; x > 0; --x)
      w[x] = w[x - 1];
    w[0] = j - 7 >= 0 ? from[j - 7] : 0.0;
    if (since_settled > kSettleAfter) {
      settle_window<7 - T>(w);
      since_settled = 0.0;
      at = ahead_from(w[7], w[6], w[5], w[4], w[3]);
    } else {
      assert(near[0] == w[6] && near[1] == w[5] && near[2] == w[4] && near[3] == w[3]);
      at = ahead_from(folded, near[0], near[1], near[2], near[3]);
    }
  }
  // Chunks 0..T (window chunks 6 - T..6; chunk T + 1 is 0) as digits into r.
  settle_window<6 - T>(w);
  for (int k = T; k >= 0; --k)
    r[k] = w[static_cast<std::size_t>(6 - T + k)];
  for (int k = T + 1; k <= n; ++k)
    r[k] = 0.0;
  if (observed || kInHeld) {
    for (int k = n; k >= 0; --k)
      e[k] = 0.0;
  }
  assert(chunks_valid(r, n));
}

// The short form where p has up to seven chunks; false for a longer p.
bool reduced_short(const ChunkNumber& from, int n, const ChunkNumber& p, ChunkNumber& r) {
  switch (p.top) {
    case 1:
      reduce_short<1>(from, n, p, r);
      return true;
    case 2:
      reduce_short<2>(from, n, p, r);
      return true;
    case 3:
      reduce_short<3>(from, n, p, r);
      return true;
    case 4:
      reduce_short<4>(from, n, p, r);
      return true;
    case 5:
      reduce_short<5>(from, n, p, r);
      return true;
    case kShortTop:
      reduce_short<kShortTop>(from, n, p, r);
      return true;
    default:
      return false;
  }
}

}  // namespace

void reduce_portable(const ChunkNumber& from, int n, const ChunkNumber& p, ChunkNumber& r) {
  const int top_p = p.top;
  assert(top_p >= 1 && p[top_p] >= 1.0);
  if (n <= top_p) {
    // No pass at all: the remainder is the number itself, over zeros up to chunk T.
    clear_above(r, top_p);
    for (int k = n; k >= 0; --k)
      r[k] = from[k];
    for (int k = n + 1; k <= top_p; ++k)
      r[k] = 0.0;
    return;
  }
  clear_above(r, n);
  if (reduced_short(from, n, p, r)) return;

  double* const e = held.data() + kBelow;
  for (int k = n; k >= 0; --k)
    e[k] = from[k];
  const Trials c = trials_for(p);
  const Trial& one_chunk = c.one_chunk;
  const Trial& two_chunk = c.two_chunk;
  const double least_one_chunk = c.least_one_chunk;
  const std::array<double, 4>& two_chunk_near = c.two_chunk_near;
  const std::array<double, 4>& one_chunk_near = c.one_chunk_near;
  const bool observed = reduction_pass_observer != nullptr;

  double since_settled = 0.0;  // quotients subtracted since the chunks were last digits
  int j = n;
  Ahead at = ahead_of(e, j);
  for (;;) {
    double one_chunks = 0.0;
    double two_chunks = 0.0;
    [[maybe_unused]] int passes = 0;
    // The trial value from top and `fraction`, or, too near to tell, from the chunks made
    // digits.
    const auto trial_value = [&]() {
      const double whole_shifted = at.less_half + kRoundingShift;  // floor(F) + 1.5 * 2^52
      const double part = at.less_half - (whole_shifted - kRoundingShift);
      if (part >= kFractionMargin - 0.5 && part <= 0.5 - kFractionMargin) [[likely]]
        return at.shifted_top + whole_shifted;
      if (since_settled != 0.0 || one_chunks != 0.0 || two_chunks != 0.0) {
        subtract_sums(e, j, top_p, one_chunks, two_chunks);
        settle(e, j - top_p - 1, j);
        since_settled = 0.0;
        one_chunks = 0.0;
        two_chunks = 0.0;
        at = ahead_of(e, j);
      }
      // With the chunks digits, F + h lies in 0..1: the trial value is top - h.
      return at.top() - at.high;
    };
    double t = trial_value();
    for (;;) {
      assert(t >= 0.0 && t < kBase * kBase);
      const bool one = t >= least_one_chunk;
      const double u = floor_quotient(t, one ? one_chunk.divisor : two_chunk.divisor);
      assert(u <= kMostQuotient);
      at.shifted_top -= u * (one ? one_chunk.top_step : two_chunk.top_step);
      at.less_half -= u * (one ? one_chunk.fraction_step : two_chunk.fraction_step);
      one_chunks += one ? u : 0.0;
      two_chunks += one ? 0.0 : u;
#ifndef NDEBUG
      ++passes;
      assert(passes <= kMostPasses);
#endif
      t = trial_value();
      assert(trial_follows_chunks(e, j, top_p, one_chunks, two_chunks, t, at.top(),
                                  at.less_half + 0.5));
      if (observed) show(r, n, e, j, top_p, one_chunks, two_chunks, u);
      if (t < kBase) break;  // R[j] = 0: the position is done
    }
    assert(one_chunks <= kBase - 1.0 && two_chunks < 2.0 * kBase);
    // The next position's chunks below its top, less this position's sums, formed beside the
    // sweep rather than read back from it; the same exact values.
    std::array<double, 4> near{};
    for (int k = 2; k <= 5; ++k) {
      const auto x = static_cast<std::size_t>(k - 2);
      near[x] = e[j - k] - (two_chunks * two_chunk_near[x] + one_chunks * one_chunk_near[x]);
    }
    subtract_sums(e, j, top_p, one_chunks, two_chunks);
    // The fold: e[j] * B + e[j - 1], exact, into e[j - 1].
    const double folded = at.top() - at.high;
    e[j - 1] = folded;
    e[j] = 0.0;
    assert(std::abs(folded) <= kMostFolded);
    since_settled += one_chunks + two_chunks;
    if (j == top_p + 1) break;
    --j;
    if (since_settled > kSettleAfter) {
      settle(e, j - top_p, j);
      since_settled = 0.0;
      at = ahead_of(e, j);
    } else {
      assert(near[0] == e[j - 1] && near[1] == e[j - 2] && near[2] == e[j - 3] &&
             near[3] == e[j - 4]);
      at = ahead_from(folded, near[0], near[1], near[2], near[3]);
    }
  }

  // Chunks 0..T as digits (chunk T + 1 and those above are 0), into r; e is left all 0.
  settle(e, 0, top_p);
  for (int k = top_p; k >= 0; --k) {
    r[k] = e[k];
    e[k] = 0.0;
  }
  for (int k = top_p + 1; k <= n; ++k)
    r[k] = 0.0;
  assert(chunks_valid(r, n));
}

}  // namespace bignum
