// Tests of the device that writes the transcript beside another one: everything reaches the
// device the dialogue runs on, the history reaches the transcript too, which is held back until
// the device is given back (a stop, the end), whole however long it grows, and is finished
// after the device's end.
#include "devices/transcribing_device.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "console/console.hpp"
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
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << c.label;
}

class HeldTranscript : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldTranscript, LosesNoLine) {
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
  setenv("TMPDIR", GetParam().temporary_directory, 1);
  test_support::TemporaryFile file;
  std::string expected;
  {
    TranscriptWriter transcript(file.fd(), Holding::UntilReleased, GetParam().memory_limit);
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
  if (old_tmpdir != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(file.text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, HeldTranscript,
                         ::testing::Values(HeldCase{"AllInMemory", kHeldInMemory, "/tmp"},
                                           HeldCase{"MemoryThenFile", 600000, "/tmp"},
                                           HeldCase{"AllInTheFile", 0, "/tmp"},
                                           HeldCase{"NoFileToBeHad", 0, "/nonexistent-directory"}),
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

}  // namespace
}  // namespace devices
