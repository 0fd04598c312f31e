// Tests of the screen's history on the model: which lines of a screen it takes, the bound on
// what a terminal keeps, and that its text is the transcript a pipe gets, line for line.
#include "devices/screen_history.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/console.hpp"
#include "devices/transcript_writer.hpp"
#include "support/scripted_device.hpp"
#include "support/temporary_file.hpp"

namespace devices {
namespace {

console::ScreenLine line_of(std::string_view text,
                            std::uint8_t foreground = console::kStartColour) {
  console::ScreenLine line{};
  for (std::size_t i = 0; i < text.size() && i < line.size(); ++i) {
    line[i].character = static_cast<unsigned char>(text[i]);
    line[i].foreground = foreground;
  }
  return line;
}

std::string text_of(const console::ScreenLine& line) {
  std::string text;
  for (const console::Cell& cell : line)
    text += static_cast<char>(cell.character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(HistoryLinesOfScreen, DownToTheLastLineWithText) {
  console::Screen screen;
  EXPECT_EQ(history_lines_of(screen), 0);
  screen.lines[2] = line_of(" third");
  EXPECT_EQ(history_lines_of(screen), 3);
  // Only colour, no character: nothing to keep.
  screen.lines[10] = line_of("", 12);
  screen.lines[10][0].foreground = 12;
  EXPECT_EQ(history_lines_of(screen), 3);
  // Line 25 holds the break stop's texts.
  screen.lines[24] = line_of("Hit any key to return to system");
  EXPECT_EQ(history_lines_of(screen), 25);
}

TEST(ScreenHistoryBound, KeepsTheNewestLinesInOrder) {
  ScreenHistory history;
  constexpr std::size_t kMore = 30;
  for (std::size_t i = 0; i < kHistoryLines + kMore; ++i)
    history.add_line(line_of("line " + std::to_string(i)));
  ASSERT_EQ(history.size(), kHistoryLines);
  EXPECT_EQ(text_of(history.line(0)), "line " + std::to_string(kMore));
  EXPECT_EQ(text_of(history.line(1)), "line " + std::to_string(kMore + 1));
  EXPECT_EQ(text_of(history.line(kHistoryLines - 1)),
            "line " + std::to_string(kHistoryLines + kMore - 1));
}

TEST(ScreenHistoryBound, ScreensCountLineByLine) {
  ScreenHistory history(4);
  console::Screen screen;
  screen.lines[0] = line_of("a");
  screen.lines[2] = line_of("c");
  history.add_line(line_of("old"));
  history.add_line(line_of("older"));
  history.add_screen(screen);  // three lines: "older" stays, "old" goes
  ASSERT_EQ(history.size(), 4U);
  EXPECT_EQ(text_of(history.line(0)), "older");
  EXPECT_EQ(text_of(history.line(1)), "a");
  EXPECT_EQ(text_of(history.line(2)), "");
  EXPECT_EQ(text_of(history.line(3)), "c");
}

TEST(HistoryText, EachLineRenderedAndEndedWithCrLf) {
  ScreenHistory history;
  EXPECT_EQ(history_text(history, {}), "");
  history.add_line(line_of(" introdurre x : 5", 12));
  history.add_line(line_of(""));
  history.add_line(line_of("RESIDUO :       8", 11));
  EXPECT_EQ(history_text(history, {LineColours::None, LineCharset::Utf8}),
            " introdurre x : 5\r\n\r\nRESIDUO :       8\r\n");
  EXPECT_EQ(history_text(history, {LineColours::Sixteen, LineCharset::Utf8}),
            "\033[0;91;40m introdurre x : 5\033[0m\r\n\r\n"
            "\033[0;96;40mRESIDUO :       8\033[0m\r\n");
  EXPECT_EQ(history_text(history, {}, "\033[K"),
            "\033[K introdurre x : 5\r\n\033[K\r\n\033[KRESIDUO :       8\r\n");
}

// A part of the history, as a terminal gets a long one a few lines at a time: the parts put
// together are the whole, and a part past the end is empty.
TEST(HistoryText, PartsFromFirstForCount) {
  ScreenHistory history;
  for (const char* text : {"a", "b", "c"})
    history.add_line(line_of(text));
  EXPECT_EQ(history_text(history, {}, {}, 0, 2), "a\r\nb\r\n");
  EXPECT_EQ(history_text(history, {}, {}, 2, 2), "c\r\n");
  EXPECT_EQ(history_text(history, {}, {}, 1, 1), "b\r\n");
  EXPECT_EQ(history_text(history, {}, {}, 3, 2), "");
  EXPECT_EQ(history_text(history, {}, {}, 5, 2), "");
}

// A device that keeps the history as a terminal does and writes the transcript as a pipe gets
// it, so one session gives both.
class HistoryAndTranscript : public test_support::ScriptedDevice {
 public:
  HistoryAndTranscript() : transcript_(file_.fd()) {}

  void line_scrolled_off(const console::ScreenLine& line) override {
    history.add_line(line);
    transcript_.add_line(line);
  }
  void screen_clearing(const console::Screen& screen) override {
    history.add_screen(screen);
    transcript_.add_screen(screen);
  }
  void program_ending(const console::Screen& screen) override {
    history.add_screen(screen);
    transcript_.finish(screen);
  }

  std::string transcript() const { return file_.text(); }

  ScreenHistory history;

 private:
  test_support::TemporaryFile file_;
  TranscriptWriter transcript_;
};

std::string with_line_feeds(std::string text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

// Through the console's writing rules: lines that scroll off, a screen cleared, the last
// screen. The terminal's history holds every line once, in order, as the pipe's transcript.
TEST(HistoryText, IsTheTranscriptOfTheSession) {
  HistoryAndTranscript device;
  console::attach(device);
  std::string expected = "\n";
  console::print_line("");
  console::set_colour(12);
  for (int i = 1; i <= 40; ++i) {
    const std::string text = " introdurre x : " + std::to_string(i);
    console::print_line(text);
    expected += text + "\n";
  }
  console::clear_screen();
  console::set_colour(11);
  console::print_line("RESIDUO :       8");
  console::print_text(" ?");
  expected += "RESIDUO :       8\n ?\n";
  console::end_program();
  EXPECT_EQ(device.transcript(), expected);
  EXPECT_EQ(with_line_feeds(history_text(device.history, {})), expected);
  const std::string coloured =
      history_text(device.history, {LineColours::Sixteen, LineCharset::Utf8});
  EXPECT_NE(coloured.find("\033[0;91;40m introdurre x : 1\033[0m\r\n"), std::string::npos);
  EXPECT_NE(coloured.find("\033[0;96;40mRESIDUO :       8\033[0m\r\n"), std::string::npos);
}

}  // namespace
}  // namespace devices
