// The one-column table that Windows builds look characters up in, against the C library it was
// generated from, over every code point: a table written by hand, a range cut short or a
// lookup that misses a range's edge shows here, on Linux, before a Windows build shows it.
#include "platform/one_column_ranges.hpp"

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/character_width.hpp"

namespace platform {
namespace {

std::string hex(char32_t c) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 20; shift >= 0; shift -= 4)
    text += kDigits[(c >> shift) & 0xF];
  return "U+" + text;
}

TEST(OneColumnRanges, AgreeWithTheCLibraryOnEveryCodePoint) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(utf8, nullptr);
  const locale_t previous = uselocale(utf8);
  std::vector<std::string> disagreements;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool one_column = wcwidth(static_cast<wchar_t>(c)) == 1;
    if (in_one_column_ranges(c) != one_column && disagreements.size() < 20)
      disagreements.push_back(hex(c) + (one_column ? " is one column" : " is not one column"));
  }
  uselocale(previous);
  freelocale(utf8);
  EXPECT_EQ(disagreements, std::vector<std::string>{});
  // Beyond Unicode nothing is one column.
  EXPECT_FALSE(in_one_column_ranges(0x110000));
  EXPECT_FALSE(in_one_column_ranges(0xFFFFFFFF));
}

// The lookup relies on sorted, disjoint ranges that do not touch (a generated table merges
// neighbours).
TEST(OneColumnRanges, AreSortedAndApart) {
  for (std::size_t i = 0; i < kOneColumnRanges.size(); ++i) {
    EXPECT_LE(kOneColumnRanges[i].first, kOneColumnRanges[i].last) << i;
    if (i > 0) {
      EXPECT_GT(kOneColumnRanges[i].first, kOneColumnRanges[i - 1].last + 1) << i;
    }
  }
}

// The system's own answer, whatever the user's locale: the same as the table's.
TEST(CharacterWidth, MatchesTheTableInAnyLocale) {
  const char* const saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string restore = saved != nullptr ? saved : "C";
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    for (const char32_t c : {U'a', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x301},
                             char32_t{0x4E00}, char32_t{0x1D11E}, char32_t{0x1F600}})
      EXPECT_EQ(takes_one_column(c), in_one_column_ranges(c)) << locale << " " << hex(c);
  }
  std::setlocale(LC_CTYPE, restore.c_str());
}

}  // namespace
}  // namespace platform
