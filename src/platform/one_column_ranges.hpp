// The code points the C library's wcwidth counts one column wide in its built-in C.UTF-8
// locale, as sorted, disjoint ranges, for the systems whose C library has no such wcwidth.
// script/one-column-table writes the table (and the count below) from glibc.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace platform {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

inline constexpr std::size_t kOneColumnRangeCount = 864;
extern const std::array<CodePointRange, kOneColumnRangeCount> kOneColumnRanges;

// Whether the table holds `character`.
inline bool in_one_column_ranges(char32_t character) {
  // The first range that ends at or after the character holds it, if any does.
  const auto* range =
      std::lower_bound(kOneColumnRanges.begin(), kOneColumnRanges.end(), character,
                       [](const CodePointRange& r, char32_t c) { return r.last < c; });
  return range != kOneColumnRanges.end() && range->first <= character;
}

}  // namespace platform
