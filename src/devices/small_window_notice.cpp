// The small-window notice: a few wordings from the fullest to the barest, the first that fits.
#include "devices/small_window_notice.hpp"

#include <algorithm>
#include <utility>

#include "console/screen.hpp"

namespace devices {
namespace {

// Wordings are tried in order against the window's rows and columns, and the first that fits
// becomes the notice. If none fits, the bare size is cut to the width. Sizes are written columns
// first, while the window is passed rows first.
std::string size_text(int columns, int rows) {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

bool fits(const std::vector<std::string>& lines, int rows, int columns) {
  return std::cmp_less_equal(lines.size(), rows) &&
         std::all_of(lines.begin(), lines.end(), [columns](const std::string& line) {
           return std::cmp_less_equal(line.size(), columns);
         });
}

}  // namespace

bool window_large_enough(int rows, int columns) {
  return rows >= kFewestWindowLines && columns >= console::kScreenColumns;
}

std::vector<std::string> small_window_notice(int rows, int columns) {
  if (rows <= 0 || columns <= 0) return {};
  const std::string needed = size_text(console::kScreenColumns, kFewestWindowLines);
  const std::string now = "ora " + size_text(columns, rows);
  const std::vector<std::vector<std::string>> wordings = {
      {"finestra troppo piccola:", "servono almeno " + needed + ",", now},
      {"servono almeno " + needed + ",", now},
      {"servono " + needed + ",", now},
      {needed + ", " + now},
      {"min " + needed},
      {needed},
  };
  // A window of 20 columns and 2 rows gets the third wording: the first has three lines, and
  // "servono almeno 80x24," is 21 characters long.
  for (const auto& lines : wordings) {
    if (fits(lines, rows, columns)) return lines;
  }
  // Reached only below 5 columns: with 3, the notice is "80x".
  return {needed.substr(0, static_cast<std::size_t>(columns))};
}

}  // namespace devices
