// Tests of the device that writes the transcript beside another one: everything reaches the
// device the dialogue runs on, the history reaches the transcript too, which is held back until
// the device is given back (a stop, the end), whole however long it grows, or goes out before
// every wait for a key where it is not held; it is finished after the device's end, also when
// memory runs out, and a write that waits for a reader stops when the program is to end.
#include "devices/transcribing_device.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "console/console.hpp"
#include "support/failing_allocations.hpp"
#include "support/scripted_device.hpp"
#include "support/temporary_file.hpp"

namespace devices {
namespace {

class Transcribing : public ::testing::Test {
 protected:
  Transcribing() { console::attach(device); }

  test_support::ScriptedDevice shown_on;
  test_support::TemporaryFile file;
  TranscriptWriter transcript{file.fd(), Holding::UntilReleased};
  TranscribingDevice device{shown_on, transcript};
};

TEST_F(Transcribing, HistoryReachesBoth) {
  for (int i = 1; i <= 26; ++i)
    console::print_line("line " + std::to_string(i));
  console::clear_screen();
  console::print_text("last");
  console::end_program();
  EXPECT_EQ(shown_on.scrolled_off.size(), 3U);  // lines 1..3 left the 24-line text area
  EXPECT_EQ(shown_on.clears, 1);
  EXPECT_EQ(shown_on.endings, 1);
  std::string expected;
  for (int i = 1; i <= 26; ++i)
    expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(file.text(), expected + "last\n");
}

TEST_F(Transcribing, KeysShowsAndBeepsGoToTheDevice) {
  shown_on.type("ab");
  EXPECT_EQ(device.read_key(), console::character_key(U'a'));
  device.show(console::screen());
  device.beep();
  device.pause(std::chrono::milliseconds(5));
  device.discard_keys();
  EXPECT_EQ(shown_on.keys_left(), 0U);
  EXPECT_EQ(shown_on.shows, 1);
  EXPECT_EQ(shown_on.beeps, 1);
  EXPECT_EQ(shown_on.pauses.size(), 1U);
  EXPECT_EQ(shown_on.discarded, 1U);
}

// Nothing goes out while the dialogue has the terminal, whatever waits for keys; what was held
// goes out when the terminal is given back for a stop, and the rest at the end.
TEST_F(Transcribing, HeldUntilTheTerminalIsGivenBack) {
  shown_on.type("a");
  for (int i = 1; i <= 24; ++i)  // the 24th line's new line scrolls line 1 off
    console::print_line("line " + std::to_string(i));
  EXPECT_EQ(device.read_key(), console::character_key(U'a'));
  EXPECT_EQ(device.read_key().code, console::KeyCode::EndOfInput);
  EXPECT_EQ(file.text(), "") << "written while the dialogue had the terminal";
  device.given_back();
  EXPECT_EQ(file.text(), "line 1\n");
  console::print_line("line 25");
  EXPECT_EQ(file.text(), "line 1\n");
  console::end_program();
  std::string expected;
  for (int i = 1; i <= 25; ++i)
    expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(file.text(), expected);
}

// A held transcript of any length: in memory up to its limit, then in a temporary file, or in
// memory again where no file can be made; every line comes out once, in order, only when it
// is released.
struct HeldCase {
  const char* label;
  std::size_t memory_limit;
  const char* temporary_directory;  // TMPDIR
  bool watched = false;             // its writes asked, as the terminal's are, whether to stop
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << c.label;
}

class HeldTranscript : public ::testing::TestWithParam<HeldCase> {};

// TMPDIR set while alive, and put back as it was.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const char* path) {
    const char* before = std::getenv("TMPDIR");
    if (before != nullptr) before_ = before;
    setenv("TMPDIR", path, 1);
  }
  ~TemporaryDirectory() {
    if (before_) {
      setenv("TMPDIR", before_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

 private:
  std::optional<std::string> before_;
};

TEST_P(HeldTranscript, LosesNoLine) {
  const TemporaryDirectory temporary_directory(GetParam().temporary_directory);
  test_support::TemporaryFile file;
  std::string expected;
  {
    TranscriptWriter transcript(file.fd(), Holding::UntilReleased, GetParam().memory_limit);
    if (GetParam().watched)
      transcript.stop_when([] { return std::optional<console::ProgramEnd>{}; });
    console::ScreenLine line{};
    // Enough lines for several full buffers; every one different.
    for (int i = 0; i < 50000; ++i) {
      const std::string text = "line " + std::to_string(i) + std::string(i % 60, '.');
      for (std::size_t column = 0; column < line.size(); ++column)
        line[column].character = column < text.size() ? static_cast<char32_t>(text[column]) : U' ';
      transcript.add_line(line);
      expected += text + "\n";
      if (i == 30000) {
        EXPECT_EQ(file.text().size(), 0U) << "written before it was released";
        EXPECT_TRUE(transcript.release());
      }
    }
    console::Screen last{};
    last.lines[0][0].character = U'Z';
    transcript.finish(last);
    expected += "Z\n";
  }
  EXPECT_EQ(file.text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, HeldTranscript,
                         ::testing::Values(HeldCase{"AllInMemory", kHeldInMemory, "/tmp"},
                                           HeldCase{"MemoryThenFile", 600000, "/tmp"},
                                           HeldCase{"AllInTheFile", 0, "/tmp"},
                                           HeldCase{"NoFileToBeHad", 0, "/nonexistent-directory"},
                                           HeldCase{"MemoryThenFileWatched", 600000, "/tmp", true}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

// A transcript that cannot be written at a stop ends the program at the next key, and the
// device the dialogue ran on is given back before the failure is told.
TEST(TranscribingFailure, DeviceEndsFirstThenTheFailureIsTold) {
  test_support::ScriptedDevice shown_on;
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  TranscriptWriter transcript(full, Holding::UntilReleased);
  TranscribingDevice device(shown_on, transcript);
  console::attach(device);
  for (int i = 1; i <= 25; ++i)
    console::print_line("line " + std::to_string(i));
  testing::internal::CaptureStderr();
  device.given_back();
  int status = -1;
  try {
    device.read_key();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, console::kExitOutputFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "told before the device was given back";
  EXPECT_EQ(shown_on.reads, 0);

  testing::internal::CaptureStderr();
  console::end_program();  // no second failure: the first one is told
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown_on.endings, 1);
  EXPECT_EQ(errors,
            "residuo: scrittura sullo standard output non riuscita: No space left on device\n");
  close(full);
}

// The transcript gets its last screen even when the device's end fails; the device's failure
// then ends the program.
TEST(TranscribingFailure, TranscriptFinishedWhenTheDeviceEndFails) {
  test_support::ScriptedDevice shown_on;
  shown_on.end_failure = console::kExitInputEnded;  // a terminal that hung up
  test_support::TemporaryFile file;
  TranscriptWriter transcript(file.fd(), Holding::UntilReleased);
  TranscribingDevice device(shown_on, transcript);
  console::attach(device);
  console::print_text("last");
  int status = -1;
  try {
    console::end_program();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, console::kExitInputEnded);
  EXPECT_EQ(shown_on.endings, 1);
  EXPECT_EQ(file.text(), "last\n");
}

// ---- a transcript that shares no screen -----------------------------------------------------

// Where the stream cannot reach the terminal (a file), nothing is held: what the history has
// gained goes out before every wait for a key, so nothing already shown is lost to a kill.
TEST(TranscribingUnheld, HistoryGoesOutBeforeEveryKeyWait) {
  test_support::ScriptedDevice shown_on;
  shown_on.type("ab");
  test_support::TemporaryFile file;
  TranscriptWriter transcript(file.fd(), Holding::None);
  TranscribingDevice device(shown_on, transcript);
  console::attach(device);
  for (int i = 1; i <= 25; ++i)  // lines 1 and 2 scroll off
    console::print_line("line " + std::to_string(i));
  EXPECT_EQ(file.text(), "");
  EXPECT_EQ(device.read_key(), console::character_key(U'a'));
  EXPECT_EQ(file.text(), "line 1\nline 2\n");
  console::print_line("line 26");
  EXPECT_EQ(device.read_key(), console::character_key(U'b'));
  EXPECT_EQ(file.text(), "line 1\nline 2\nline 3\n");
  console::end_program();
  std::string expected;
  for (int i = 1; i <= 26; ++i)
    expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(file.text(), expected);
}

// ---- a reader that never reads --------------------------------------------------------------

// Lines enough to fill a pipe several times.
void add_many_lines(TranscriptWriter& transcript) {
  console::ScreenLine line{};
  for (console::Cell& cell : line)
    cell.character = U'x';
  for (int i = 0; i < 4000; ++i)
    transcript.add_line(line);
}

// The write waits for a reader that takes nothing: once the program is to end (a signal came)
// it stops, with the end it was given and without a word; whatever the pipe took stays there.
TEST(TranscriptStop, WriteThatWaitsForItsReaderStopsAtTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
  TranscriptWriter transcript(ends[1], Holding::UntilReleased);
  int asked_while_full = 0;
  transcript.stop_when([&]() -> std::optional<console::ProgramEnd> {
    int unread = 0;
    if (ioctl(ends[0], FIONREAD, &unread) == 0 && unread == capacity) ++asked_while_full;
    if (asked_while_full < 2) return std::nullopt;
    return console::ProgramEnd{console::kExitInputEnded, 0};
  });
  add_many_lines(transcript);
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    transcript.finish(console::Screen{});
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, console::kExitInputEnded);
  EXPECT_EQ(asked_while_full, 2);  // it waited, asked again, and stopped
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(transcript.failed());
  int unread = 0;
  ASSERT_EQ(ioctl(ends[0], FIONREAD, &unread), 0);
  EXPECT_EQ(unread, capacity);
  close(ends[0]);
  close(ends[1]);
}

// ---- no memory left ------------------------------------------------------------------------

// What a held transcript cannot keep in memory goes to the temporary file instead, in order;
// where there is no file either, it stays in the buffer and goes out at the end.
struct NoMemoryCase {
  const char* label;
  const char* temporary_directory;  // TMPDIR
  bool runs_out;                    // the program runs out of memory on the way
};

void PrintTo(const NoMemoryCase& c, std::ostream* os) {
  *os << c.label;
}

class NoMemory : public ::testing::TestWithParam<NoMemoryCase> {};

TEST_P(NoMemory, HeldTranscriptLosesNothingItHad) {
  const TemporaryDirectory temporary_directory(GetParam().temporary_directory);
  test_support::TemporaryFile file;
  std::string expected;
  expected.reserve(std::size_t{8} << 20);
  bool ran_out = false;
  {
    TranscriptWriter transcript(file.fd(), Holding::UntilReleased);
    {
      // Small allocations still succeed: no block of the transcript finds room in memory.
      const test_support::FailingAllocations failing(std::size_t{64} << 10);
      console::ScreenLine line{};
      try {
        for (int i = 0; i < 50000; ++i) {
          std::array<char, 32> text{};
          const int length = std::snprintf(text.data(), text.size(), "line %d", i);
          for (std::size_t column = 0; column < line.size(); ++column) {
            line[column].character =
                static_cast<int>(column) < length ? static_cast<char32_t>(text[column]) : U' ';
          }
          transcript.add_line(line);
          expected.append(text.data(), static_cast<std::size_t>(length));
          expected += '\n';
        }
      } catch (const std::bad_alloc&) {
        ran_out = true;
      }
      console::Screen last{};
      last.lines[0][0].character = U'Z';
      transcript.finish(last);
      expected += "Z\n";
    }
  }
  EXPECT_EQ(ran_out, GetParam().runs_out);
  EXPECT_EQ(file.text(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NoMemory,
    ::testing::Values(NoMemoryCase{"FileTakesIt", "/tmp", false},
                      NoMemoryCase{"NoFileEither", "/nonexistent-directory", true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A device whose end runs out of memory (the terminal's copy of the session, say).
class DeviceOutOfMemoryAtTheEnd : public test_support::ScriptedDevice {
 public:
  void program_ending(const console::Screen& screen) override {
    ScriptedDevice::program_ending(screen);
    throw std::bad_alloc();
  }
};

// The transcript is finished all the same, and the lack of memory then ends the program.
TEST(TranscribingFailure, TranscriptFinishedWhenTheDeviceRunsOutOfMemory) {
  DeviceOutOfMemoryAtTheEnd shown_on;
  test_support::TemporaryFile file;
  TranscriptWriter transcript(file.fd(), Holding::UntilReleased);
  TranscribingDevice device(shown_on, transcript);
  console::attach(device);
  console::print_text("last");
  EXPECT_THROW(console::end_program(), std::bad_alloc);
  EXPECT_EQ(shown_on.endings, 1);
  EXPECT_EQ(file.text(), "last\n");
}

}  // namespace
}  // namespace devices
