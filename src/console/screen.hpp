// The 80 × 25 screen model: cells, cursor and current colours. Every console operation changes
// this model only; a device shows it.
#pragma once

#include <array>
#include <cstdint>

namespace console {

constexpr int kScreenColumns = 80;
constexpr int kScreenLines = 25;
constexpr int kTextLines = 24;  // lines 1..24 take output and scroll; line 25 stays put
constexpr std::uint8_t kStartColour = 7;
constexpr std::uint8_t kBackgroundColour = 0;

struct Cell {
  char32_t character = U' ';
  std::uint8_t foreground = kStartColour;
  std::uint8_t background = kBackgroundColour;

  friend bool operator==(const Cell&, const Cell&) = default;
};

using ScreenLine = std::array<Cell, kScreenColumns>;

enum class CursorShape : std::uint8_t { Underline, Block };

struct Screen {
  std::array<ScreenLine, kScreenLines> lines{};  // lines[0] is screen line 1
  int line = 1;                                  // cursor line, 1..25
  int column = 1;  // cursor column, 1..81; 81 is pending after a write into column 80
  std::uint8_t foreground = kStartColour;
  std::uint8_t background = kBackgroundColour;
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::Underline;

  Cell& at(int screen_line, int screen_column) {
    return lines[static_cast<std::size_t>(screen_line - 1)]
                [static_cast<std::size_t>(screen_column - 1)];
  }
  const Cell& at(int screen_line, int screen_column) const {
    return lines[static_cast<std::size_t>(screen_line - 1)]
                [static_cast<std::size_t>(screen_column - 1)];
  }
};

}  // namespace console
