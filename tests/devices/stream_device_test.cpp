// Tests of the stream device through real pipes and files: input bytes to keys, the waits and
// the discards, and the transcript of the screen's history.
#include "devices/stream_device.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "support/key_names.hpp"
#include "support/temporary_file.hpp"

namespace devices {
namespace {

using test_support::key_name;

// A pipe whose write end the test holds; the device reads the other end.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close(read_end);
    close_writing();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void feed(const std::string& bytes) const {
    ASSERT_EQ(write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writing() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }

  int read_end = -1;
  int write_end = -1;
};

using Transcript = test_support::TemporaryFile;

// All keys of a byte stream that ends, up to and including the first EndOfInput.
std::vector<std::string> keys_of(const std::string& bytes) {
  Pipe input;
  input.feed(bytes);
  input.close_writing();
  Transcript output;
  StreamDevice device(input.read_end, output.fd());
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; ++i) {
    keys.push_back(key_name(device.read_key()));
    if (keys.back() == "EOF") break;
  }
  return keys;
}

struct KeyCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> keys;  // EndOfInput follows them
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.label;
}

class BytesToKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BytesToKeys, DecodesTheStream) {
  std::vector<std::string> expected = GetParam().keys;
  expected.emplace_back("EOF");
  EXPECT_EQ(keys_of(GetParam().bytes), expected);
}

const std::string kEsc = "\x1b";

// What the pipe adds to the byte decoder: a CR LF is one Enter, Esc with a key behind it is
// two keys, the end of the input decides an unfinished key. Every terminal family's keys are
// in the decoder's own tests.
INSTANTIATE_TEST_SUITE_P(
    StreamDevice, BytesToKeys,
    ::testing::Values(KeyCase{"LineFeed", "1\n2", {"1", "Enter", "2"}},
                      KeyCase{"CarriageReturn", "1\r2", {"1", "Enter", "2"}},
                      KeyCase{"CrLfIsOneEnter", "1\r\n2\r\n", {"1", "Enter", "2", "Enter"}},
                      KeyCase{"LfCrIsTwo", "\n\r", {"Enter", "Enter"}},
                      KeyCase{"CrCrLf", "\r\r\n", {"Enter", "Enter"}},
                      KeyCase{"CrLfLf", "\r\n\n", {"Enter", "Enter"}},
                      // Esc alone: decided by the byte that follows.
                      KeyCase{"EscAtEnd", kEsc, {"Esc"}},
                      KeyCase{"EscThenLetter", kEsc + "x", {"Esc", "x"}},
                      KeyCase{"EscThenEnter", kEsc + "\r\n", {"Esc", "Enter"}},
                      KeyCase{"EscThenSequence", kEsc + kEsc + "[D", {"Esc", "Left"}},
                      KeyCase{"EscThenDigit", kEsc + "5", {"Esc", "5"}},
                      KeyCase{"SequenceCutOffAtEnd", kEsc + "[1;", {"Other"}},
                      KeyCase{"CharacterCutShortAtEnd", "x\xf0\x9d\x84", {"x", "Other"}},
                      KeyCase{"TerminalKeys",
                              kEsc + "[1~" + kEsc + "[[A" + kEsc + "Od" + kEsc + "Ow" + "\xc3\xa9",
                              {"Home", "F1", "CtrlLeft", "7", "U+233"}},
                      KeyCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<KeyCase>& param_info) {
      return std::string(param_info.param.label);
    });

TEST(StreamDeviceKeys, EndOfInputComesForeverAfter) {
  Pipe input;
  input.feed("a");
  input.close_writing();
  Transcript output;
  StreamDevice device(input.read_end, output.fd());
  EXPECT_EQ(key_name(device.read_key()), "a");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(key_name(device.read_key()), "EOF");
}

// An endless escape sequence is cut off, and the bytes after the cut are keys again: garbage
// cannot make the device swallow the rest of the input.
TEST(StreamDeviceKeys, OverlongSequenceIsCutOff) {
  const std::vector<std::string> keys = keys_of(kEsc + "[" + std::string(100, '1') + "~x");
  ASSERT_GE(keys.size(), 4U);
  EXPECT_EQ(keys.front(), "Other");
  EXPECT_EQ(keys[keys.size() - 3], "~");
  EXPECT_EQ(keys[keys.size() - 2], "x");
  for (std::size_t i = 1; i + 3 < keys.size(); ++i)
    EXPECT_EQ(keys[i], "1");
}

// Input far larger than one read: characters and sequences that straddle the block boundaries
// come out whole.
TEST(StreamDeviceKeys, KeysAcrossReadBlocks) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    const std::string filler(4093 + i, 'a');
    bytes += filler + "\xe2\x82\xac" + kEsc + "[1;5D" + "\r\n";
    expected.insert(expected.end(), filler.size(), "a");
    expected.insert(expected.end(), {"U+8364", "CtrlLeft", "Enter"});
  }
  expected.emplace_back("EOF");
  EXPECT_EQ(keys_of(bytes), expected);
}

// The line feed of a CR LF that arrives after the CR was taken is still dropped.
TEST(StreamDeviceKeys, LineFeedAfterTakenCarriageReturn) {
  Pipe input;
  Transcript output;
  StreamDevice device(input.read_end, output.fd());
  input.feed("\r");
  EXPECT_EQ(key_name(device.read_key()), "Enter");
  input.feed("\n\n");
  EXPECT_EQ(key_name(device.read_key()), "Enter");
  input.close_writing();
  EXPECT_EQ(key_name(device.read_key()), "EOF");
}

TEST(StreamDeviceKeys, DiscardDropsWhatIsThereNow) {
  Pipe input;
  Transcript output;
  StreamDevice device(input.read_end, output.fd());
  input.feed("abc" + kEsc + "[1;5D\xc3\xa9\r");
  device.discard_keys();
  input.feed("\nz");  // the line feed belongs to the discarded CR
  EXPECT_EQ(key_name(device.read_key()), "z");
  input.feed(std::string(20000, 'q'));
  device.discard_keys();
  input.feed("y");
  EXPECT_EQ(key_name(device.read_key()), "y");
  // The start of a key not yet whole is kept for the bytes that finish it.
  input.feed("w" + kEsc + "[1;");
  device.discard_keys();
  input.feed("5C");
  EXPECT_EQ(key_name(device.read_key()), "CtrlRight");
  input.close_writing();
  device.discard_keys();  // the end of the input is no key to drop
  EXPECT_EQ(key_name(device.read_key()), "EOF");
}

void on_signal(int) {}

// A signal that interrupts the read is no end of the input.
TEST(StreamDeviceKeys, InterruptedReadIsRetried) {
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: read fails with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

  Pipe input;
  Transcript output;
  StreamDevice device(input.read_end, output.fd());
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pthread_kill(reader, SIGUSR1);
    }
    input.feed("k");
  });
  const console::Key key = device.read_key();
  writer.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(key_name(key), "k");
}

// ---- the transcript -------------------------------------------------------------------------

console::ScreenLine line_of(std::u32string_view text) {
  console::ScreenLine line{};
  for (std::size_t i = 0; i < text.size() && i < line.size(); ++i)
    line[i].character = text[i];
  return line;
}

class StreamTranscript : public ::testing::Test {
 protected:
  StreamTranscript() {
    input.close_writing();
    console::attach(device);
  }

  Pipe input;
  Transcript output;
  StreamDevice device{input.read_end, output.fd()};
};

TEST_F(StreamTranscript, ScrolledLineLosesTrailingBlanksOnly) {
  device.line_scrolled_off(line_of(U"  ab  c   "));
  device.line_scrolled_off(line_of(U""));
  device.line_scrolled_off(line_of(std::u32string(80, U'-')));
  device.program_ending(console::Screen{});
  EXPECT_EQ(output.text(), "  ab  c\n\n" + std::string(80, '-') + "\n");
}

TEST_F(StreamTranscript, CharactersAreWrittenAsUtf8) {
  device.line_scrolled_off(line_of(U"\u00e9\u20ac\U0001D11E!"));
  console::ScreenLine broken = line_of(U"x");
  broken[1].character = 0xD800;    // a surrogate
  broken[2].character = 0x110000;  // beyond Unicode
  device.line_scrolled_off(broken);
  device.program_ending(console::Screen{});
  EXPECT_EQ(output.text(), "\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e!\nx\xef\xbf\xbd\xef\xbf\xbd\n");
}

TEST_F(StreamTranscript, ScreenDropsTrailingEmptyLinesButKeepsInnerOnes) {
  console::Screen shown;
  shown.lines[0] = line_of(U"first");
  shown.lines[2] = line_of(U" third ");
  device.screen_clearing(shown);
  device.program_ending(console::Screen{});  // a blank screen adds nothing
  EXPECT_EQ(output.text(), "first\n\n third\n");
}

TEST_F(StreamTranscript, LineTwentyFiveCountsAtTheEnd) {
  console::Screen shown;
  shown.lines[22] = line_of(U" introdurre x : 12*Break*");
  shown.lines[24] = line_of(U"Hit any key to return to system");
  device.program_ending(shown);
  EXPECT_EQ(output.text(), std::string(22, '\n') + " introdurre x : 12*Break*\n\n" +
                               "Hit any key to return to system\n");
}

// Through the console's writing rules: every line written appears once, in order, whether it
// scrolled off, was cleared away or stood on the last screen.
TEST_F(StreamTranscript, EveryLineOnceThroughScrollsClearsAndTheEnd) {
  std::string expected;
  console::print_line("");
  console::print_line("");
  expected += "\n\n";
  for (int i = 1; i <= 40; ++i) {
    const std::string text = "line " + std::to_string(i);
    console::print_line(text);
    expected += text + "\n";
  }
  console::print_line("");
  console::print_line("");
  console::clear_screen();  // the empty lines at the bottom are dropped
  console::clear_screen();  // an empty screen adds nothing
  console::print_line(std::string(80, '='));
  console::print_text("after");
  expected += std::string(80, '=') + "\nafter\n";
  const std::string up_to_the_end = output.text();
  console::end_program();
  EXPECT_EQ(output.text(), expected);
  // Nothing of the last screen was written before the end.
  EXPECT_EQ(up_to_the_end.find("after"), std::string::npos);
}

TEST_F(StreamTranscript, ShowBeepAndPauseWriteNothing) {
  console::print_line("text");
  device.show(console::screen());
  device.beep();
  device.pause(std::chrono::milliseconds(1));
  EXPECT_EQ(output.text(), "");
}

// ---- buffering and failures of the output ---------------------------------------------------

// The transcript goes out in few writes: nothing while keys are at hand, everything before the
// device would wait for one.
TEST(StreamDeviceOutput, WrittenBeforeWaitingNotBefore) {
  Pipe input;
  Transcript output;
  StreamDevice device(input.read_end, output.fd());
  input.feed("a");
  device.line_scrolled_off(line_of(U"first"));
  EXPECT_EQ(key_name(device.read_key()), "a");
  EXPECT_EQ(output.text(), "") << "written although a key was there";

  // The key comes only once the line is out, or after a deadline that fails the test.
  bool written_before_key = false;
  std::thread typist([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.text().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    written_before_key = output.text() == "first\n";
    input.feed("b");
  });
  EXPECT_EQ(key_name(device.read_key()), "b");
  typist.join();
  EXPECT_TRUE(written_before_key) << output.text();
}

struct FailedWrite {
  const char* what;
  std::string output;  // where the transcript goes
  bool told;           // a line on standard error says why
};

void PrintTo(const FailedWrite& c, std::ostream* os) {
  *os << c.what;
}

class StreamDeviceFailedWrite : public ::testing::TestWithParam<FailedWrite> {};

// A transcript that cannot be written ends the program at once with its own status: a full
// disk is told on standard error, a reader that went away (EPIPE) needs no word. SIGPIPE
// neither kills the program nor stays ignored after the device.
TEST_P(StreamDeviceFailedWrite, EndsWithItsStatus) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  {
    Pipe input;
    input.feed("abc");
    Pipe gone;
    close(gone.read_end);
    gone.read_end = open("/dev/null", O_RDONLY);  // keeps the destructor's close harmless
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const int output_fd = GetParam().output == "pipe" ? gone.write_end : full;
    StreamDevice device(input.read_end, output_fd);
    device.line_scrolled_off(line_of(U"nobody reads this"));
    testing::internal::CaptureStderr();
    int status = -1;
    try {
      device.program_ending(console::Screen{});
    } catch (const console::ProgramEnd& end) {
      status = end.status;
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, console::kExitOutputFailed);
    if (GetParam().told) {
      EXPECT_NE(errors.find("residuo: scrittura sullo standard output non riuscita"),
                std::string::npos)
          << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
    device.program_ending(console::Screen{});  // after the failure nothing more is tried
    close(full);
  }
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StreamDeviceFailedWrite,
                         ::testing::Values(FailedWrite{"ReaderGone", "pipe", false},
                                           FailedWrite{"DiskFull", "/dev/full", true}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace devices
