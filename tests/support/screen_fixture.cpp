// Parsing of screen fixtures, their comparison with a shown screen, and the printing of a
// screen in the same format.
#include "support/screen_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "console/characters.hpp"

namespace test_support {
namespace {

// Turns fixture text into an ExpectedScreen, compares that with a shown screen, and writes a shown
// screen back as fixture text. Parsing drops comments and blank lines, after which position alone
// decides the meaning of a line: text rows, then colour rows, then the cursor. Comparison and
// rewriting read the shown screen cell by cell through the caller's accessor, with lines and
// columns counted from 1 while the stored rows count from 0. A mismatch report ends with the shown
// screen in the format that the parser reads.
constexpr int kReportedCellLimit = 40;

struct FixtureLine {
  int number;  // 1-based line of the file
  std::string_view text;
};

[[noreturn]] void fail(int file_line, const std::string& what) {
  throw std::runtime_error("fixture line " + std::to_string(file_line) + ": " + what);
}

// The lines that are neither comments nor blank.
std::vector<FixtureLine> content_lines(std::string_view text) {
  std::vector<FixtureLine> lines;
  int number = 0;
  while (!text.empty()) {
    // Counted before any line is skipped, so that errors name the line as an editor shows it.
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline the rest of the text is the last line; with one, the view is empty
    // here and no extra line is counted.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    lines.push_back({number, line});
  }
  return lines;
}

// The 80 characters between the bars of "|...|".
std::u32string framed_row(const FixtureLine& line) {
  // A lone "|" is both first and last character, so the size test is what refuses it.
  if (line.text.size() < 2 || line.text.front() != '|' || line.text.back() != '|')
    fail(line.number, "expected a row \"|<80 characters>|\"");
  // Decoded before counting, because the width is in characters: "é" takes two bytes but one
  // column.
  std::u32string row = from_utf8(line.text.substr(1, line.text.size() - 2));
  if (row.size() != static_cast<std::size_t>(kFixtureColumns)) {
    fail(line.number, "row has " + std::to_string(row.size()) + " characters, not 80");
  }
  return row;
}

int colour_of(char map_character) {
  if (map_character >= '0' && map_character <= '9') return map_character - '0';
  if (map_character >= 'a' && map_character <= 'f') return map_character - 'a' + 10;
  return -1;
}

char map_character_of(int colour) {
  // The mask keeps the index within the 16 digits: colour 12 gives 'c', and 18 would give '2'.
  return "0123456789abcdef"[colour & 0xF];
}

std::string describe(char32_t c) {
  // Printable ASCII is quoted, the blank included; anything else is given by code point, so that
  // control characters and look-alikes can be told apart in a report.
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << static_cast<unsigned long>(c);
  return out.str();
}

}  // namespace

std::string to_utf8(std::u32string_view text) {
  return console::to_utf8(text);
}

// The lead byte gives the number of following bytes and the top bits, and each following byte adds
// six bits. For C3 A9, the lead leaves 3 and one byte to follow; 3 shifted by six is C0, and with
// 29 from A9 it makes E9, "é".
std::u32string from_utf8(std::string_view text) {
  std::u32string decoded;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int follow = 0;
    char32_t c = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
      follow = 3;
      c = lead & 0x07;
    } else if (lead >= 0xE0) {
      follow = 2;
      c = lead & 0x0F;
    } else if (lead >= 0xC0) {
      follow = 1;
      c = lead & 0x1F;
    } else if (lead >= 0x80) {
      // A continuation byte with no lead before it becomes one U+FFFD.
      follow = -1;
    }
    ++i;
    for (int k = 0; k < follow; ++k, ++i) {
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        // The byte that broke the sequence is not consumed, so it is decoded afresh: C3 41 gives
        // U+FFFD and then 'A'.
        follow = -1;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    decoded += follow < 0 ? U'\uFFFD' : c;
  }
  return decoded;
}

ExpectedScreen parse_expected_screen(std::string_view fixture_text) {
  const std::vector<FixtureLine> lines = content_lines(fixture_text);
  // 51 lines: indexes 0-24 are text, 25-49 colours and 50 the cursor. The exact count makes the
  // indexing below valid.
  const std::size_t needed = 2 * kFixtureLines + 1;
  if (lines.size() != needed) {
    throw std::runtime_error("fixture has " + std::to_string(lines.size()) +
                             " content lines, not 25 text rows, 25 colour rows and a cursor line");
  }
  ExpectedScreen screen;
  for (int row = 0; row < kFixtureLines; ++row) {
    const auto r = static_cast<std::size_t>(row);
    screen.text[r] = framed_row(lines[r]);
    const FixtureLine& map_line = lines[r + kFixtureLines];
    const std::u32string map = framed_row(map_line);
    for (int column = 0; column < kFixtureColumns; ++column) {
      const char32_t m = map[static_cast<std::size_t>(column)];
      const bool blank = screen.text[r][static_cast<std::size_t>(column)] == U' ';
      // A dot is accepted only on a blank, while a digit may stand on a blank too, whose colour is
      // then compared. The 0x7F test comes before the narrowing cast, which could otherwise turn
      // U+0163 into 0x63, a valid 'c'.
      if (m == U'.' ? !blank : (m > 0x7F || colour_of(static_cast<char>(m)) < 0)) {
        fail(map_line.number, "column " + std::to_string(column + 1) +
                                  ": map character must be 0-f, or '.' on a blank cell");
      }
      screen.colours[r] += static_cast<char>(m);
    }
  }

  const FixtureLine& cursor_line = lines.back();
  std::istringstream cursor{std::string(cursor_line.text)};
  std::string keyword;
  std::string visibility;
  cursor >> keyword >> screen.cursor_line >> screen.cursor_column >> visibility;
  std::string rest;
  // The order matters: the stream is tested for the four fields first, since reading further is
  // expected to fail. If that last read succeeds, there is extra text on the line.
  if (!cursor || keyword != "cursor:" || (visibility != "visible" && visibility != "hidden") ||
      (cursor >> rest)) {
    fail(cursor_line.number, "expected \"cursor: LINE COLUMN visible|hidden\"");
  }
  // Column 81 is allowed, one past the last cell, for a cursor still pending after column 80.
  if (screen.cursor_line < 1 || screen.cursor_line > kFixtureLines || screen.cursor_column < 1 ||
      screen.cursor_column > kFixtureColumns + 1) {
    fail(cursor_line.number, "cursor outside lines 1-25, columns 1-81");
  }
  screen.cursor_visible = visibility == "visible";
  return screen;
}

ExpectedScreen load_expected_screen(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read fixture " + path);
  std::ostringstream contents;
  contents << file.rdbuf();
  try {
    return parse_expected_screen(contents.str());
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

std::string compare_screen(const ExpectedScreen& expected, const CellAccessor& cells,
                           const ShownCursor& cursor) {
  std::ostringstream report;
  int differing = 0;
  for (int line = 1; line <= kFixtureLines; ++line) {
    const auto r = static_cast<std::size_t>(line - 1);
    for (int column = 1; column <= kFixtureColumns; ++column) {
      const auto c = static_cast<std::size_t>(column - 1);
      const ShownCell shown = cells(line, column);
      const char32_t want = expected.text[r][c];
      const char map = expected.colours[r][c];
      const bool character_differs = shown.character != want;
      // The dot is tested first, because colour_of gives -1 for it, which would differ from every
      // real colour.
      const bool colour_differs = map != kAnyColour && shown.foreground != colour_of(map);
      if (!character_differs && !colour_differs) continue;
      // Counting goes on past the limit so that the total stays right: 45 differences give 40
      // lines and "5 more".
      if (++differing > kReportedCellLimit) continue;
      report << "  line " << line << ", column " << column << ": expected " << describe(want);
      if (map != kAnyColour) report << " in colour " << colour_of(map);
      report << ", shown " << describe(shown.character) << " in colour " << shown.foreground
             << '\n';
    }
  }
  if (differing > kReportedCellLimit) {
    report << "  ... " << differing - kReportedCellLimit << " more differing cells\n";
  }
  const bool cursor_differs = cursor.line != expected.cursor_line ||
                              cursor.column != expected.cursor_column ||
                              cursor.visible != expected.cursor_visible;
  if (cursor_differs) {
    report << "  cursor: expected " << expected.cursor_line << ' ' << expected.cursor_column
           << (expected.cursor_visible ? " visible" : " hidden") << ", shown " << cursor.line << ' '
           << cursor.column << (cursor.visible ? " visible" : " hidden") << '\n';
  }
  if (differing == 0 && !cursor_differs) return {};
  // When only the cursor differs, the report starts with "0 differing cells" but is still not
  // empty, which is what callers test.
  return std::to_string(differing) + " differing cells\n" + report.str() + "shown screen:\n" +
         format_screen(cells, cursor);
}

std::string format_screen(const CellAccessor& cells, const ShownCursor& cursor) {
  // No old fixture: no comments, and every mark from the shown screen.
  return rewritten_fixture({}, cells, cursor);
}

bool updating_fixtures() {
  const char* value = std::getenv("RESIDUO_UPDATE_FIXTURES");
  // An empty value counts as unset; any other text but "0" turns rewriting on, even "false".
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

std::string rewritten_fixture(std::string_view old_fixture_text, const CellAccessor& cells,
                              const ShownCursor& cursor) {
  std::string comments;
  // Copies everything before the first row, blank lines included. Comments further down are not
  // carried over.
  for (std::string_view rest = old_fixture_text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.front() == '|') break;
    comments += std::string(line) + '\n';
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  ExpectedScreen old;
  bool has_old = true;
  // An old text that does not parse, such as the empty one from format_screen, is no error here:
  // every line then gets fresh marks.
  try {
    old = parse_expected_screen(old_fixture_text);
  } catch (const std::runtime_error&) {
    has_old = false;
  }
  std::string text_rows;
  std::string map_rows;
  for (int line = 1; line <= kFixtureLines; ++line) {
    const auto row_index = static_cast<std::size_t>(line - 1);
    std::u32string row;
    std::vector<int> colours;
    for (int column = 1; column <= kFixtureColumns; ++column) {
      const ShownCell cell = cells(line, column);
      row += cell.character;
      colours.push_back(cell.foreground);
    }
    text_rows += '|' + to_utf8(row) + "|\n";
    // Only the text decides. If a letter changes colour alone, the old mark stays, and
    // compare_screen goes on reporting the difference.
    if (has_old && old.text[row_index] == row) {
      map_rows += '|' + old.colours[row_index] + "|\n";
      continue;
    }
    // A new line: its characters in their colours, a blank between two characters of one
    // colour in theirs (a blank inside a text), every other blank open.
    std::string map(static_cast<std::size_t>(kFixtureColumns), kAnyColour);
    std::size_t last_character = std::u32string::npos;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (row[column] == U' ') continue;
      map[column] = map_character_of(colours[column]);
      // For "x y" in colour 14, 'y' at index 2 finds 'x' at index 0 in the same colour and fills
      // index 1, giving "eee". With two different colours the gap keeps its dots, as do leading
      // and trailing blanks.
      if (last_character != std::u32string::npos && colours[last_character] == colours[column]) {
        for (std::size_t blank = last_character + 1; blank < column; ++blank)
          map[blank] = map[column];
      }
      last_character = column;
    }
    map_rows += '|' + map + "|\n";
  }
  return comments + text_rows + map_rows + "cursor: " + std::to_string(cursor.line) + ' ' +
         std::to_string(cursor.column) + (cursor.visible ? " visible" : " hidden") + '\n';
}

std::string read_text_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_text_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closed before the test, because buffered text may reach the disk only now, and a failure would
  // otherwise go unnoticed.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace test_support
