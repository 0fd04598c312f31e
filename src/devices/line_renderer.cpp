// Screen lines as bytes: the plain transcript of a pipe and the coloured history written to a
// terminal's main screen come from here, so both show the same lines.
#include "devices/line_renderer.hpp"

#include <algorithm>
#include <cwchar>

#include "console/characters.hpp"
#include "platform/character_width.hpp"

namespace devices {
namespace {

// Appends bytes to the caller's buffer and counts them in size_, so that size() is the length of
// what was rendered. Writes are not checked against the end: a whole line with its colour
// sequences must fit in kRenderedLineLimit.
class Output {
 public:
  explicit Output(std::span<char, kRenderedLineLimit> out) : out_(out) {}

  void put(char c) { out_[size_++] = c; }
  // Recursion puts the higher digits first: 97 writes 9, then 7. n must not be negative.
  void put_number(int n) {
    if (n >= 10) put_number(n / 10);
    put(static_cast<char>('0' + n % 10));
  }
  void put_text(const char* text) {
    while (*text != '\0')
      put(*text++);
  }
  void put_character(char32_t c, LineCharset charset) {
    if (charset == LineCharset::Utf8) {
      size_ += console::encode_utf8(c, &out_[size_]);
      return;
    }
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(&out_[size_], shown_in_locale(c), &state);
    // On failure size_ has not moved, so the '?' takes the place of the character that the locale
    // cannot encode.
    if (length == static_cast<std::size_t>(-1)) {
      put('?');
    } else {
      size_ += length;
    }
  }
  std::size_t size() const { return size_; }

 private:
  std::span<char, kRenderedLineLimit> out_;
  std::size_t size_ = 0;
};

void put_colours(Output& out, const console::Cell& cell, LineColours colours) {
  const int base = ansi_base_colour(cell.foreground);
  const bool bright = (cell.foreground & 8) != 0;
  // The leading 0 clears a bold left by the cell before. With base 4, a bright foreground gives
  // 0;1;34 in Eight and 0;94 in Sixteen.
  out.put_text("\033[0;");
  if (bright && colours == LineColours::Eight) out.put_text("1;");
  out.put_number((bright && colours == LineColours::Sixteen ? 90 : 30) + base);
  out.put(';');
  out.put_number(40 + ansi_base_colour(cell.background));
  out.put('m');
}

// The cells from `first` up to `end`, each change of a cell's colours (with colours) before it.
void put_cells(Output& out, const console::ScreenLine& line, LineStyle style, int first, int end) {
  // Null until a cell is written, so the first cell sets its colours whatever was in force before.
  const console::Cell* previous = nullptr;
  for (int column = first; column < end; ++column) {
    const console::Cell& cell = line[static_cast<std::size_t>(column)];
    if (style.colours != LineColours::None &&
        (previous == nullptr || cell.foreground != previous->foreground ||
         cell.background != previous->background)) {
      put_colours(out, cell, style.colours);
    }
    out.put_character(cell.character, style.charset);
    previous = &cell;
  }
}

}  // namespace

// Looks at characters only: trailing spaces are cut even when their background is coloured, and a
// blank line gives 0.
int text_end(const console::ScreenLine& line) {
  int end = console::kScreenColumns;
  while (end > 0 && line[static_cast<std::size_t>(end - 1)].character == U' ')
    --end;
  return end;
}

std::size_t render_line(const console::ScreenLine& line, LineStyle style,
                        std::span<char, kRenderedLineLimit> out) {
  int end = text_end(line);
  // Brings back cut cells for their background: text ending at 12 with fill_columns 40 renders 40
  // cells.
  if (style.colours != LineColours::None) {
    end = std::max(end, std::min(style.fill_columns, console::kScreenColumns));
  }
  Output output(out);
  put_cells(output, line, style, 0, end);
  if (end > 0 && style.colours != LineColours::None) output.put_text("\033[0m");
  return output.size();
}

// Neither trims trailing spaces nor resets the colours at the end, unlike render_line, so the last
// cell's colours stay in force.
std::size_t render_cells(const console::ScreenLine& line, LineStyle style, int first, int end,
                         std::span<char, kRenderedLineLimit> out) {
  Output output(out);
  put_cells(output, line, style, first, end);
  return output.size();
}

wchar_t shown_in_locale(char32_t character) {
  if (character < 0x20 || character == 0x7f || character > 0x10ffff) return L'?';
  return platform::one_wide_character_in_locale(character) ? static_cast<wchar_t>(character) : L'?';
}

}  // namespace devices
